#include "ui/settings/aiagentspane.h"

#include "mcp/mcpaccessroutine.h"
#include "mcp/mcpclientconfig.h"
#include "mcp/mcpserver.h"
#include "model/destructivesummary.h"
#include "platform/mainthreadcall.h"
#include "platform/preferences.h"
#include "store/workflowstore.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"
#include "ui/settings/settingswidgets.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QFont monospace(int pixelSize)
{
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(pixelSize);
    return mono;
}

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

}  // namespace

QString AIAgentsPane::maskedToken(const QString& token)
{
    QList<qsizetype> starts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, token);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        starts.append(at);
    // `starts` holds the end of every character.
    const qsizetype count = starts.size();
    if (count <= 8)
        return QString(count, QChar(0x2022));
    const qsizetype headEnd = starts[3];
    const qsizetype tailStart = starts[count - 5];
    return token.left(headEnd) + QChar(0x2026) + token.mid(tailStart);
}

QList<AIAgentsPane::FlowRow> AIAgentsPane::sortedByName(QList<FlowRow> rows)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(rows.begin(), rows.end(),
                     [&collator](const FlowRow& a, const FlowRow& b) { return collator.compare(a.name, b.name) < 0; });
    return rows;
}

AIAgentsPane::Header AIAgentsPane::header(ServerState state, quint16 port, const QString& error)
{
    const QString loopback = QStringLiteral("Loopback only · this computer");
    switch (state) {
    case ServerState::Off:
        return {QStringLiteral("AI Agents disabled"), QStringLiteral("Off"),
                QStringLiteral("Enable to let local agents run your workflows"), false};
    case ServerState::Starting: return {QStringLiteral("Starting…"), QStringLiteral("Active"), loopback, true};
    case ServerState::Listening:
        return {QStringLiteral("Listening on port ") + QString::number(port), QStringLiteral("Active"), loopback, true};
    case ServerState::NotListening:
        return {QStringLiteral("Not listening"), QStringLiteral("Error"),
                error.isEmpty() ? QStringLiteral("The MCP server could not start") : error, false};
    }
    return {};
}

AIAgentsPane::AIAgentsPane(const SettingsServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_store(std::make_shared<WorkflowStore>(*services.database)),
      m_hero(new SettingsHero), m_access(new ToggleSwitch),
      m_background(new ToggleSwitch), m_model(new ExposedFlowsModel(this)), m_list(new ExposedFlowsView(m_model)),
      m_emptyText(captionLabel(
          QStringLiteral("No workflows yet. Flows you create can be exposed here or from each flow's inspector."))),
      m_exposureMessage(new QLabel), m_portText(new QLabel), m_tokenText(new QLabel), m_tokenMessage(new QLabel),
      m_noToken(captionLabel(QStringLiteral("Enable AI Agents to generate an access token."))), m_tokenRows(new QWidget),
      m_copyToken(new QPushButton(QStringLiteral("Copy"))), m_rotate(new QPushButton(QStringLiteral("Rotate"))),
      m_connect(new QPushButton), m_notFound(captionLabel(QStringLiteral("Not found"), false)),
      m_claudeLine(captionLabel(QString()))
{
    Preferences& preferences = *m_services.preferences;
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
    connect(m_connect, &QPushButton::clicked, this, [this] { connectClaudeDesktop(); });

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
        // Built at the press, from the path of the running executable's shim.
        connect(button, &QPushButton::clicked, this, [this, kind] {
            const QString path = m_services.shimPath;
            copy(kind == 0   ? MCPClientConfig::claudeCodeCommand(path)
                 : kind == 2 ? MCPClientConfig::codexConfigTOML(path)
                             : MCPClientConfig::standardConfigJSON(path));
        });
        assistants->addWidget(row);
    }

    // 4: exposed flows
    auto* exposed = new SettingsGroup(QStringLiteral("Exposed workflows"));
    m_list->hide();
    connect(m_list, &ExposedFlowsView::toggled, this, &AIAgentsPane::setExposure);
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
    connect(m_copyToken, &QPushButton::clicked, this, [this] {
        if (m_connection)
            copy(m_connection->first, true);
    });
    connect(m_rotate, &QPushButton::clicked, this, [this] { rotateToken(); });

    m_dependent = {background, assistants, exposed, advanced};

    auto* page = new SettingsPage;
    page->add(m_hero);
    page->add(master);
    for (SettingsGroup* group : m_dependent)
        page->add(group);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    m_access->setChecked(preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false));
    m_background->setChecked(preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled, false));
    connect(m_access, &QAbstractButton::toggled, this, [this](bool on) { m_services.access->setAccess(on); });
    connect(m_background, &QAbstractButton::toggled, this, [&preferences](bool on) {
        preferences.setValue(PreferenceKeys::mcpLoginItemEnabled, on);
    });
    connect(&preferences, &Preferences::changed, this, [this, &preferences](const QString& key) {
        if (key == PreferenceKeys::mcpAgentRunsEnabled) {
            const bool on = preferences.boolValue(key, false);
            if (m_access->isChecked() != on)
                m_access->setChecked(on);
            if (!on)
                m_connection.reset();
            refreshEnabled();
            refreshToken();
            refreshHeader();
        } else if (key == PreferenceKeys::mcpLoginItemEnabled) {
            const bool on = preferences.boolValue(key, false);
            if (m_background->isChecked() != on)
                m_background->setChecked(on);
            // Only ever registered from here while access is on.
            m_services.updateLoginItem(on && preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false));
        }
    });
    connect(m_services.mcp, &MCPServer::stateChanged, this, [this] { refreshHeader(); });
    connect(m_services.access, &MCPAccessRoutine::applied, this, [this] {
        refreshConnection();
        refreshHeader();
    });

    refreshEnabled();
    refreshHeader();
    refreshClaude();
    // What showing the pane reads: the credential files, the assistant, the
    // flows.
    refreshConnection();
    m_claudeInstalled = m_services.claudeDesktopPresent();
    refreshClaude();
    loadFlows();
}

AIAgentsPane::~AIAgentsPane() = default;

AIAgentsPane::ServerState AIAgentsPane::serverState() const
{
    if (!m_services.preferences->boolValue(PreferenceKeys::mcpAgentRunsEnabled, false))
        return ServerState::Off;
    if (m_services.mcp->isListening())
        return ServerState::Listening;
    if (m_services.access->isPending() || m_services.access->appliedValue() != true)
        return ServerState::Starting;
    return ServerState::NotListening;
}

void AIAgentsPane::refreshHeader()
{
    const Header look = header(serverState(), m_services.mcp->boundPort(), m_services.mcp->lastStartError());
    m_hero->setTitle(look.title);
    m_hero->setTrailing(look.trailing);
    m_hero->setSubtitle(look.subtitle);
    m_hero->setAccent(look.active ? SettingsAccent::aiAgents() : SettingsAccent::inactive());
}

void AIAgentsPane::refreshEnabled()
{
    const bool on = m_services.preferences->boolValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    for (SettingsGroup* group : m_dependent)
        group->setEnabled(on);
}

void AIAgentsPane::refreshConnection()
{
    m_connection.reset();
    if (m_services.preferences->boolValue(PreferenceKeys::mcpAgentRunsEnabled, false)) {
        const std::optional<QString> token = m_services.tokens.readToken();
        const std::optional<qint64> port = m_services.tokens.readPort();
        if (token && port && *port > 0 && *port <= 65535)
            m_connection = std::make_pair(*token, quint16(*port));
    }
    refreshToken();
}

void AIAgentsPane::refreshToken()
{
    m_noToken->setVisible(!m_connection);
    m_tokenRows->setVisible(m_connection.has_value());
    if (m_connection) {
        m_portText->setText(QString::number(m_connection->second));
        m_tokenText->setText(maskedToken(m_connection->first));
    }
}

void AIAgentsPane::rotateToken()
{
    const auto fail = [this](const QString& why) {
        m_tokenMessage->setText(QStringLiteral("Couldn't rotate the token: ") + why
                                + QStringLiteral(". The old token still works."));
        m_tokenMessage->show();
    };
    const std::expected<QString, QString> made = generateMCPToken();
    if (!made) {
        fail(made.error());
        return;
    }
    if (auto written = m_services.tokens.writeToken(*made); !written) {
        // The server keeps the token it has; restarting would change nothing.
        fail(written.error());
        return;
    }
    m_tokenMessage->hide();
    m_services.mcp->stop();
    m_services.mcp->start();
    refreshConnection();
    refreshHeader();
}

void AIAgentsPane::refreshClaude()
{
    m_connect->setVisible(m_claudeInstalled);
    m_notFound->setVisible(!m_claudeInstalled);
    m_connect->setText(m_claudeConnected ? QStringLiteral("Reconnect") : QStringLiteral("Connect"));
    if (m_claudeConnected) {
        m_claudeLine->setText(QStringLiteral("✓ Added to Claude Desktop — restart Claude to finish."));
        setTextColor(m_claudeLine, QColor(40, 167, 69));
    } else {
        m_claudeLine->setText(m_claudeInstalled
                                  ? QStringLiteral("One click writes the config for you. Your other MCP servers are kept.")
                                  : QStringLiteral("Claude Desktop isn't installed. Install it, or copy a config below."));
        setTextColor(m_claudeLine, secondaryTextColor(palette()));
    }
}

void AIAgentsPane::connectClaudeDesktop()
{
    const ClaudeDesktopInstaller installer(m_services.claudeConfigPath);
    const auto installed = installer.install(m_services.shimPath);
    if (installed) {
        m_claudeConnected = true;
        refreshClaude();
        return;
    }
    const auto& config = installed.error().config;
    const bool notUsable = config
                           && (config->kind == MCPClientConfig::ConfigErrorKind::unreadableJSON
                               || config->kind == MCPClientConfig::ConfigErrorKind::malformedExistingConfig);
    const QString message = notUsable ? notJSONMessage
                                      : QStringLiteral("Your Claude Desktop config file couldn't be updated: ")
                                            + installed.error().message
                                            + QStringLiteral(". It was left untouched. Copy the config and add it by hand.");
    if (m_alert)
        m_alert->deleteLater();
    m_alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't update Claude Desktop"), message,
                              QMessageBox::NoButton, this);
    m_alert->setTextFormat(Qt::PlainText);
    QPushButton* copyInstead = m_alert->addButton(QStringLiteral("Copy config instead"), QMessageBox::AcceptRole);
    m_alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    connect(copyInstead, &QPushButton::clicked, this,
            [this] { copy(MCPClientConfig::standardConfigJSON(m_services.shimPath)); });
    m_alert->open();
}

void AIAgentsPane::copy(const QString& text, bool secret)
{
    if (secret)
        m_services.clipboard->writeSecretText(text);
    else
        m_services.clipboard->writeText(text);
    m_services.toasts->show();
}

void AIAgentsPane::loadFlows()
{
    m_loading = true;
    std::shared_ptr<WorkflowStore> store = m_store;
    const NodeTypeRegistry* types = m_services.types;
    QPointer<AIAgentsPane> self(this);
    QThreadPool::globalInstance()->start([self, store, types] {
        QList<FlowRow> rows;
        // A failed load shows the same empty list as a library without flows.
        if (auto flows = store->loadAllSnapshots()) {
            for (const WorkflowSnapshot& flow : *flows)
                rows.append({flow.id, flow.name, flow.allowAgentRuns, hasDestructiveNodes(flow, *types)});
        }
        rows = sortedByName(std::move(rows));
        postToMainThread([self, rows] {
            if (!self)
                return;
            self->m_model->setRows(rows);
            self->m_loading = false;
            self->m_emptyText->setVisible(rows.isEmpty());
            self->m_list->setVisible(!rows.isEmpty());
            emit self->flowsLoaded();
        });
    });
}

void AIAgentsPane::setExposure(const QUuid& id, bool exposed)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return;
    const bool before = m_model->rows()[row].exposed;
    const QString name = m_model->rows()[row].name;
    // The switch moves at once; the store follows.
    m_model->setExposed(id, exposed);
    std::shared_ptr<WorkflowStore> store = m_store;
    QPointer<AIAgentsPane> self(this);
    QThreadPool::globalInstance()->start([self, store, id, exposed, before, name] {
        auto written = store->setAllowAgentRuns(exposed, id);
        const QString error = written ? QString() : written.error().errorDescription();
        postToMainThread([self, id, exposed, before, name, error] {
            if (!self)
                return;
            if (error.isEmpty()) {
                if (self->m_services.exposureApplied)
                    self->m_services.exposureApplied(id, exposed);
            } else {
                // The switch shows what is stored.
                self->m_model->setExposed(id, before);
                self->m_exposureMessage->setText(QStringLiteral("Couldn't change ") + quoted(name)
                                                 + QStringLiteral(": ") + error);
                self->m_exposureMessage->show();
            }
            emit self->exposureSettled(id);
        });
    });
}
