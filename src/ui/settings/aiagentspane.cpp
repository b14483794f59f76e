#include "ui/settings/aiagentspane.h"

#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"
#include "ui/settings/settingswidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

QFont monospace(int pixelSize)
{
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(pixelSize);
    return mono;
}

}  // namespace

AIAgentsPane::AIAgentsPane(AIAgentsPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter), m_hero(new SettingsHero), m_access(new ToggleSwitch),
      m_background(new ToggleSwitch), m_list(new ExposedFlowsView(&presenter.flows())),
      m_emptyText(captionLabel(
          QStringLiteral("No workflows yet. Flows you create can be exposed here or from each flow's inspector."))),
      m_exposureMessage(new QLabel), m_portText(new QLabel), m_tokenText(new QLabel), m_tokenMessage(new QLabel),
      m_noToken(captionLabel(QStringLiteral("Enable AI Agents to generate an access token."))), m_tokenRows(new QWidget),
      m_copyToken(new QPushButton(QStringLiteral("Copy"))), m_rotate(new QPushButton(QStringLiteral("Rotate"))),
      m_connect(new QPushButton), m_notFound(captionLabel(QStringLiteral("Not found"), false)),
      m_claudeLine(captionLabel(QString()))
{
    m_hero->setHeader(QStringLiteral("AI Agents"));

    // 1: the master switch
    auto* master = new SettingsGroup;
    master->addRow(QStringLiteral("Enable AI Agents"), m_access);
    master->setFooter(QStringLiteral(
        "When on, Ferrowisps runs a loopback-only MCP server so local AI assistants (Claude, Cursor, Codex, and "
        "more) can list and run your workflows. Off by default."));

    // 2: background
    auto* background = new SettingsGroup(QStringLiteral("Background"));
    background->addRow(QStringLiteral("Keep running in the background"), m_background);
    background->addWidget(captionLabel(QStringLiteral(
        "Registers a login item so agents can wake Ferrowisps when it isn't open. Closing the last window won't "
        "quit the app while AI Agents are on.")));

    // 3: assistants
    auto* assistants = new SettingsGroup(QStringLiteral("Connect your AI assistant"));
    auto* claude = new QWidget;
    auto* claudeColumn = new QVBoxLayout(claude);
    claudeColumn->setContentsMargins(0, 0, 0, 0);
    claudeColumn->setSpacing(6);
    auto* claudeRow = new QHBoxLayout;
    claudeRow->addWidget(new QLabel(QStringLiteral("Claude Desktop")));
    claudeRow->addStretch(1);
    claudeRow->addWidget(m_notFound);
    claudeRow->addWidget(m_connect);
    claudeColumn->addLayout(claudeRow);
    claudeColumn->addWidget(m_claudeLine);
    assistants->addWidget(claude);
    connect(m_connect, &QPushButton::clicked, &m_presenter, &AIAgentsPresenter::connectClaudeDesktop);

    struct Snippet {
        const char* title;
        const char* hint;
        const char* button;
        int kind;  // 0 Claude Code, 1 JSON, 2 Codex
    };
    const Snippet snippets[] = {
        {"Claude Code", "Paste into a terminal", "Copy command", 0},
        {"Cursor", "Add to ~/.cursor/mcp.json", "Copy config", 1},
        {"Windsurf", "Add to ~/.codeium/windsurf/mcp_config.json", "Copy config", 1},
        {"Codex", "Add to ~/.codex/config.toml", "Copy config", 2},
        {"VS Code / other", "Standard mcpServers JSON", "Copy config", 1},
    };
    for (const Snippet& snippet : snippets) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(new QLabel(QString::fromUtf8(snippet.title)));
        names->addWidget(captionLabel(QString::fromUtf8(snippet.hint), false));
        line->addLayout(names);
        line->addStretch(1);
        auto* button = new QPushButton(QString::fromUtf8(snippet.button));
        line->addWidget(button, 0, Qt::AlignVCenter);
        m_snippetButtons.append(button);
        const int kind = snippet.kind;
        connect(button, &QPushButton::clicked, &m_presenter, [this, kind] { m_presenter.copySnippet(kind); });
        assistants->addWidget(row);
    }

    // 4: exposed flows
    auto* exposed = new SettingsGroup(QStringLiteral("Exposed workflows"));
    m_list->hide();
    connect(m_list, &ExposedFlowsView::toggled, &m_presenter, &AIAgentsPresenter::setExposure);
    m_exposureMessage->setTextFormat(Qt::PlainText);
    m_exposureMessage->setWordWrap(true);
    setTextColor(m_exposureMessage, QColor(220, 53, 69));
    m_exposureMessage->hide();
    exposed->addWidget(m_exposureMessage);
    exposed->addWidget(m_emptyText);
    exposed->addWidget(m_list);
    exposed->setFooter(QStringLiteral(
        "Only workflows you expose can be listed and run by AI agents. Off by default; toggle here or in a flow's "
        "inspector."));

    // 5: advanced
    auto* advanced = new SettingsGroup(QStringLiteral("Advanced"));
    auto* tokenColumn = new QVBoxLayout(m_tokenRows);
    tokenColumn->setContentsMargins(0, 0, 0, 0);
    tokenColumn->setSpacing(8);
    auto* portLine = new QHBoxLayout;
    portLine->addWidget(new QLabel(QStringLiteral("Port")));
    portLine->addStretch(1);
    m_portText->setFont(monospace(12));
    setTextColor(m_portText, secondaryTextColor(palette()));
    portLine->addWidget(m_portText);
    tokenColumn->addLayout(portLine);
    auto* tokenLine = new QHBoxLayout;
    tokenLine->setSpacing(8);
    tokenLine->addWidget(new QLabel(QStringLiteral("Access token")));
    tokenLine->addStretch(1);
    m_tokenText->setFont(monospace(12));
    m_tokenText->setTextFormat(Qt::PlainText);
    setTextColor(m_tokenText, secondaryTextColor(palette()));
    tokenLine->addWidget(m_tokenText);
    tokenLine->addWidget(m_copyToken);
    tokenLine->addWidget(m_rotate);
    tokenColumn->addLayout(tokenLine);
    tokenColumn->addWidget(captionLabel(QStringLiteral(
        "The shim reads the token off disk automatically — you don't need it for the steps above. Rotating it "
        "invalidates existing connections until they reconnect.")));
    m_tokenMessage->setTextFormat(Qt::PlainText);
    m_tokenMessage->setWordWrap(true);
    setTextColor(m_tokenMessage, QColor(220, 53, 69));
    m_tokenMessage->hide();
    advanced->addWidget(m_noToken);
    advanced->addWidget(m_tokenRows);
    advanced->addWidget(m_tokenMessage);
    connect(m_copyToken, &QPushButton::clicked, &m_presenter, &AIAgentsPresenter::copyToken);
    connect(m_rotate, &QPushButton::clicked, &m_presenter, &AIAgentsPresenter::rotateToken);

    m_dependent = {background, assistants, exposed, advanced};

    auto* page = new SettingsPage;
    page->add(m_hero);
    page->add(master);
    for (SettingsGroup* group : m_dependent)
        page->add(group);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    m_access->setChecked(m_presenter.accessEnabled());
    m_background->setChecked(m_presenter.loginItemEnabled());
    connect(m_access, &QAbstractButton::toggled, &m_presenter, &AIAgentsPresenter::setAccess);
    connect(m_background, &QAbstractButton::toggled, &m_presenter, &AIAgentsPresenter::setLoginItemEnabled);

    connect(&m_presenter, &AIAgentsPresenter::accessEnabledChanged, this, [this](bool on) {
        if (m_access->isChecked() != on)
            m_access->setChecked(on);
        renderEnabled();
    });
    connect(&m_presenter, &AIAgentsPresenter::loginItemEnabledChanged, this, [this](bool on) {
        if (m_background->isChecked() != on)
            m_background->setChecked(on);
    });
    connect(&m_presenter, &AIAgentsPresenter::headerChanged, this, &AIAgentsPane::renderHeader);
    connect(&m_presenter, &AIAgentsPresenter::connectionChanged, this, &AIAgentsPane::renderToken);
    connect(&m_presenter, &AIAgentsPresenter::claudeChanged, this, &AIAgentsPane::renderClaude);
    connect(&m_presenter, &AIAgentsPresenter::connectFailed, this,
            [this](const AIAgentsPresenter::ConnectFailure& failure) { showConnectAlert(failure.message); });
    connect(&m_presenter, &AIAgentsPresenter::exposureMessageChanged, this, [this](const QString& message) {
        m_exposureMessage->setText(message);
        m_exposureMessage->setVisible(!message.isEmpty());
    });
    connect(&m_presenter, &AIAgentsPresenter::tokenMessageChanged, this, [this](const QString& message) {
        m_tokenMessage->setText(message);
        m_tokenMessage->setVisible(!message.isEmpty());
    });
    connect(&m_presenter, &AIAgentsPresenter::flowsLoaded, this, [this] {
        renderFlows();
        emit flowsLoaded();
    });
    connect(&m_presenter, &AIAgentsPresenter::exposureSettled, this, &AIAgentsPane::exposureSettled);

    renderEnabled();
    renderHeader();
    renderToken();
    renderClaude();
}

AIAgentsPane::~AIAgentsPane() = default;

void AIAgentsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The settings window is hidden, not deleted, when it closes: every
    // opening shows this pane again and reads afresh. A window brought back
    // from the task bar (a spontaneous show) keeps what it had.
    if (!event->spontaneous())
        m_presenter.appear();
}

void AIAgentsPane::renderHeader()
{
    const Header look = m_presenter.currentHeader();
    m_hero->setTitle(look.title);
    m_hero->setTrailing(look.trailing);
    m_hero->setSubtitle(look.subtitle);
    m_hero->setAccent(look.active ? SettingsAccent::aiAgents() : SettingsAccent::inactive());
}

void AIAgentsPane::renderEnabled()
{
    for (SettingsGroup* group : m_dependent)
        group->setEnabled(m_presenter.accessEnabled());
}

void AIAgentsPane::renderToken()
{
    const auto connection = m_presenter.connection();
    m_noToken->setVisible(!connection);
    m_tokenRows->setVisible(connection.has_value());
    if (connection) {
        m_portText->setText(QString::number(connection->second));
        m_tokenText->setText(maskedToken(connection->first));
    }
}

void AIAgentsPane::renderClaude()
{
    const AIAgentsPresenter::ClaudeBlock claude = m_presenter.claude();
    m_connect->setVisible(claude.installed);
    m_notFound->setVisible(!claude.installed);
    m_connect->setText(claude.connected ? QStringLiteral("Reconnect") : QStringLiteral("Connect"));
    if (claude.connected) {
        m_claudeLine->setText(QStringLiteral("✓ Added to Claude Desktop — restart Claude to finish."));
        setCaptionColor(m_claudeLine, QColor(40, 167, 69));
    } else {
        m_claudeLine->setText(claude.installed
                                  ? QStringLiteral("One click writes the config for you. Your other MCP servers are kept.")
                                  : QStringLiteral("Claude Desktop isn't installed. Install it, or copy a config below."));
        setCaptionColor(m_claudeLine, QColor());
    }
}

void AIAgentsPane::renderFlows()
{
    const bool empty = m_presenter.flows().rows().isEmpty();
    m_emptyText->setVisible(empty);
    m_list->setVisible(!empty);
}

void AIAgentsPane::showConnectAlert(const QString& message)
{
    if (m_alert)
        m_alert->deleteLater();
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't update Claude Desktop"), message,
                              QMessageBox::NoButton, this);
    m_alert->setTextFormat(Qt::PlainText);
    QPushButton* copyInstead = m_alert->addButton(QStringLiteral("Copy config instead"), QMessageBox::AcceptRole);
    m_alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(copyInstead, &QPushButton::clicked, &m_presenter, &AIAgentsPresenter::copyConfig);
    m_alert->open();
}
