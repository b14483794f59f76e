#include "ui/special-editors/webhookusagecontent.h"

#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/iconmap.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/special-editors/specialwidgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using InspectorStyle::Tone;

namespace {

QLabel* plainLabel(const QFont& font, QWidget* parent = nullptr)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

}  // namespace

WebhookUsageContent::WebhookUsageContent(WorkflowNodePtr node, Services services, QWidget* parent)
    : QWidget(parent), m_node(std::move(node)), m_services(std::move(services))
{
    setObjectName(QStringLiteral("webhookUsage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The address.
    auto* address = new QWidget;
    auto* addressColumn = new QVBoxLayout(address);
    addressColumn->setContentsMargins(0, 0, 0, 0);
    addressColumn->setSpacing(4);
    addressColumn->addWidget(new ToneLabel(tr("URL"), Tone::Secondary, InspectorStyle::font(11, QFont::Medium)));
    auto* urlBox = new RoundedPanel(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), 6);
    auto* urlRow = new QHBoxLayout(urlBox);
    urlRow->setContentsMargins(8, 8, 8, 8);
    urlRow->setSpacing(8);
    // One line; a long address loses its middle, so host and path both show.
    m_url = new ElidedText(Qt::ElideMiddle, InspectorStyle::font(12, QFont::Normal, true));
    m_url->setObjectName(QStringLiteral("webhookURL"));
    m_url->setAlignment(Qt::AlignLeft);
    m_url->setColor([](const QPalette& palette) { return InspectorStyle::tone(Tone::Primary, palette); });
    m_url->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    urlRow->addWidget(m_url, 1);
    m_urlCopy = makeSymbolButton(QStringLiteral("doc.on.doc"), 10, Tone::Secondary, tr("Copy URL"));
    m_urlCopy->setObjectName(QStringLiteral("copyURL"));
    connect(m_urlCopy, &QToolButton::clicked, this, &WebhookUsageContent::copyURL);
    urlRow->addWidget(m_urlCopy);
    addressColumn->addWidget(urlBox);
    column->addWidget(address);

    // The request command.
    auto* example = new QWidget;
    auto* exampleColumn = new QVBoxLayout(example);
    exampleColumn->setContentsMargins(0, 0, 0, 0);
    exampleColumn->setSpacing(4);
    auto* exampleHeader = new QHBoxLayout;
    exampleHeader->addWidget(new ToneLabel(tr("Example"), Tone::Secondary, InspectorStyle::font(11, QFont::Medium)));
    exampleHeader->addStretch(1);
    m_curlCopy = new QToolButton;
    m_curlCopy->setObjectName(QStringLiteral("copyCurl"));
    m_curlCopy->setAutoRaise(true);
    m_curlCopy->setCursor(Qt::PointingHandCursor);
    m_curlCopy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_curlCopy->setIconSize(QSize(9, 9));
    m_curlCopy->setFont(InspectorStyle::font(10));
    m_curlCopy->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    connect(m_curlCopy, &QToolButton::clicked, this, &WebhookUsageContent::copyCurl);
    exampleHeader->addWidget(m_curlCopy);
    exampleColumn->addLayout(exampleHeader);
    m_commandBox = new RoundedPanel(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), 6);
    auto* commandLayout = new QVBoxLayout(m_commandBox);
    commandLayout->setContentsMargins(8, 8, 8, 8);
    m_command = new ToneLabel(QString(), Tone::Primary, InspectorStyle::font(11, QFont::Normal, true));
    m_command->setOpacity(0.8);
    m_command->setObjectName(QStringLiteral("curlCommand"));
    m_command->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_command->setWordWrap(true);
    commandLayout->addWidget(m_command);
    exampleColumn->addWidget(m_commandBox);
    m_refusal = plainLabel(InspectorStyle::font(11));
    m_refusal->setObjectName(QStringLiteral("refusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setText(tr("Require Authentication is on but no secret is set: every request is refused until a "
                          "secret is set."));
    QPalette orange = m_refusal->palette();
    orange.setColor(QPalette::WindowText, SpecialStyle::orange());
    m_refusal->setPalette(orange);
    exampleColumn->addWidget(m_refusal);
    m_listener = plainLabel(InspectorStyle::font(11));
    m_listener->setObjectName(QStringLiteral("listenerError"));
    m_listener->setWordWrap(true);
    m_listener->setPalette(orange);
    exampleColumn->addWidget(m_listener);
    column->addWidget(example);

    // The hint.
    auto* hint = new QWidget;
    auto* hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    auto* bulb = new SymbolView(QStringLiteral("lightbulb"), 10, [](const QPalette&) { return QColor(255, 204, 0, 178); });
    hintRow->addWidget(bulb, 0, Qt::AlignTop);
    m_hint = new QLabel;
    m_hint->setTextFormat(Qt::RichText);
    m_hint->setWordWrap(true);
    m_hint->setFont(InspectorStyle::font(11));
    m_hint->setText(tr("Send JSON in the body. Access fields in downstream nodes with <code>{{body.field}}</code> or "
                       "nested with <code>{{body.data.name}}</code>."));
    showHintColour();
    hintRow->addWidget(m_hint, 1);
    column->addWidget(hint);

    connect(m_node.get(), &WorkflowNode::configChanged, this, &WebhookUsageContent::refresh);
    connect(m_services.preferences.get(), &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::webhookPort || key == PreferenceKeys::webhookBinding)
            refresh();
    });
    if (m_services.listener)
        connect(m_services.listener.get(), &WebhookServer::listenerChanged, this, &WebhookUsageContent::refresh);
    showMarks();
    refresh();
}

WebhookUsageContent::~WebhookUsageContent()
{
    for (const QUuid& id : std::as_const(m_resets))
        m_services.scheduler->cancel(id);
}

QString WebhookUsageContent::webhookURL() const
{
    const QString binding = m_services.preferences->value(PreferenceKeys::webhookBinding, WebhookUsage::loopbackHost).toString();
    const QString host = WebhookUsage::host(binding, m_services.interfaces());
    return WebhookUsage::url(host, WebhookTrigger::configuredPort(*m_services.preferences), m_node->config());
}

QString WebhookUsageContent::shownCommand() const
{
    return WebhookUsage::command(m_node->config(), webhookURL(), false);
}

QString WebhookUsageContent::copiedCommand() const
{
    return WebhookUsage::command(m_node->config(), webhookURL(), true);
}

void WebhookUsageContent::refresh()
{
    m_url->setText(webhookURL());  // the whole address is its tooltip
    const bool refused = WebhookUsage::refusesEveryRequest(m_node->config());
    m_command->setText(shownCommand());
    m_commandBox->setVisible(!refused);
    m_refusal->setVisible(refused);
    m_curlCopy->setEnabled(!refused);
    const std::optional<QString> listenerError
        = m_services.listener ? m_services.listener->listenerError() : std::nullopt;
    if (listenerError)
        m_listener->setText(WebhookTrigger::waitingText(*listenerError) + u'.');
    m_listener->setVisible(listenerError.has_value());
}

void WebhookUsageContent::copyURL()
{
    m_services.clipboard->writeText(webhookURL());
    m_services.toasts->show();
    m_copiedURL = true;
    scheduleReset(&WebhookUsageContent::m_copiedURL);
    showMarks();
}

void WebhookUsageContent::copyCurl()
{
    if (WebhookUsage::refusesEveryRequest(m_node->config()))
        return;
    const QString command = copiedCommand();
    // The command carries the secret when authentication is on.
    if (WebhookUsage::requireAuth(m_node->config()) && !WebhookUsage::secret(m_node->config()).isEmpty())
        m_services.clipboard->writeSecretText(command);
    else
        m_services.clipboard->writeText(command);
    m_services.toasts->show();
    m_copiedCurl = true;
    scheduleReset(&WebhookUsageContent::m_copiedCurl);
    showMarks();
}

void WebhookUsageContent::scheduleReset(bool WebhookUsageContent::*flag)
{
    // Each copy resets its own mark 1.5 s later; a second copy does not
    // postpone the first one's reset.
    const QUuid id = QUuid::createUuid();
    m_resets.append(id);
    m_services.scheduler->schedule(id, copiedSeconds, [this, id, flag] {
        m_resets.removeAll(id);
        this->*flag = false;
        showMarks();
    });
}

void WebhookUsageContent::showMarks()
{
    const auto secondary = InspectorStyle::toneOf(Tone::Secondary);
    const auto green = [](const QPalette&) { return SpecialStyle::green(); };
    setSymbolButtonColor(m_urlCopy, m_copiedURL ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                         m_copiedURL ? SymbolColour(green) : secondary);
    applySymbolIcon(m_curlCopy, m_copiedCurl ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"),
                    m_copiedCurl ? SymbolColour(green) : secondary);
    m_curlCopy->setText(m_copiedCurl ? tr("Copied") : tr("Copy"));
    QPalette text = m_curlCopy->palette();
    text.setColor(QPalette::ButtonText, m_copiedCurl ? SpecialStyle::green() : secondary(palette()));
    m_curlCopy->setPalette(text);
}

void WebhookUsageContent::showHintColour()
{
    QPalette secondary = m_hint->palette();
    secondary.setColor(QPalette::WindowText, InspectorStyle::tone(Tone::Secondary, palette()));
    m_hint->setPalette(secondary);
}

void WebhookUsageContent::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The text colours set on the copy button and the hint are the
    // appearance's own: a switch sets them again.
    if (event->type() == QEvent::PaletteChange && !m_restyling && m_hint) {
        m_restyling = true;
        showMarks();
        showHintColour();
        m_restyling = false;
    }
}
