#include "ui/settings/webhookspane.h"

#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "triggers/webhooktrigger.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"
#include "ui/settings/settingswidgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace {

const QString lan = QStringLiteral("lan");

}  // namespace

WebhooksPane::Header WebhooksPane::header(bool enabled, quint16 port, const QString& binding)
{
    if (!enabled)
        return {QStringLiteral("Webhook server disabled"), QStringLiteral("Off"),
                QStringLiteral("Enable to accept incoming requests"), false};
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return {QStringLiteral("Configured on port ") + locale.toString(port), QStringLiteral("Active"),
            binding == lan ? QStringLiteral("Accepting From Local Network") : QStringLiteral("This Computer Only"), true};
}

QString WebhooksPane::eligibilityText(const WebhookServer::LANEligibility& eligibility)
{
    return QStringLiteral("%1 of %2 eligible").arg(eligibility.eligible).arg(eligibility.total);
}

QString WebhooksPane::ineligiblePathsSummary(const QStringList& paths)
{
    QString summary = paths.mid(0, 3).join(QStringLiteral(", "));
    if (paths.size() > 3)
        summary += QStringLiteral(", +%1 more").arg(paths.size() - 3);
    return summary;
}

std::optional<quint16> WebhooksPane::parsePort(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    bool ok = false;
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

WebhooksPane::WebhooksPane(const SettingsServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_hero(new SettingsHero), m_switch(new ToggleSwitch),
      m_port(new QLineEdit), m_portNote(captionLabel(QStringLiteral("Enter a port from 1 to 65535."))),
      m_binding(new QComboBox), m_eligibility(new QLabel), m_warning(new WarningBanner),
      m_warningPaths(captionLabel(QString())), m_serverGroup(new SettingsGroup(QStringLiteral("Webhook Server")))
{
    Preferences& preferences = *m_services.preferences;
    m_hero->setHeader(QStringLiteral("Webhooks"));

    auto* first = new SettingsGroup;
    first->addRow(QStringLiteral("Enable webhook server"), m_switch);
    first->setFooter(QStringLiteral("When off, webhook trigger nodes will not register or accept incoming requests."));

    m_port->setFixedWidth(120);
    m_port->setAlignment(Qt::AlignRight);
    m_portNote->hide();
    auto* portBox = new QWidget;
    auto* portColumn = new QVBoxLayout(portBox);
    portColumn->setContentsMargins(0, 0, 0, 0);
    portColumn->setSpacing(2);
    portColumn->addWidget(m_port, 0, Qt::AlignRight);
    portColumn->addWidget(m_portNote, 0, Qt::AlignRight);
    m_serverGroup->addRow(QStringLiteral("Port"), portBox);

    m_binding->addItem(QStringLiteral("This Computer Only"), WebhookTrigger::loopbackBinding);
    m_binding->addItem(QStringLiteral("Local Network"), lan);
    m_binding->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_serverGroup->addRow(QStringLiteral("Accept From"), m_binding);
    m_eligibility->setTextFormat(Qt::PlainText);
    m_eligibilityRow = m_serverGroup->addRow(QStringLiteral("LAN-Eligible Triggers"), m_eligibility);
    m_serverGroup->addWidget(captionLabel(QStringLiteral("Changes take effect the next time a webhook trigger starts.")));

    auto* warningTitle = new QLabel(QStringLiteral("Some webhook nodes are missing required auth and won't run on LAN"));
    warningTitle->setTextFormat(Qt::PlainText);
    warningTitle->setWordWrap(true);
    QFont medium = warningTitle->font();
    medium.setWeight(QFont::Medium);
    warningTitle->setFont(medium);
    auto* banner = static_cast<WarningBanner*>(m_warning);
    banner->lines()->addWidget(warningTitle);
    banner->lines()->addWidget(m_warningPaths);
    banner->lines()->addWidget(captionLabel(QStringLiteral(
        "LAN binding requires `Require Auth Token` and a secret of at least 16 characters on each webhook node.")));

    auto* page = new SettingsPage;
    page->add(m_hero);
    page->add(m_warning);
    page->add(first);
    page->add(m_serverGroup);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    connect(m_switch, &QAbstractButton::toggled, this, [&preferences](bool on) {
        preferences.setValue(PreferenceKeys::webhookEnabled, on);
    });
    connect(m_port, &QLineEdit::textEdited, this, [this, &preferences](const QString& text) {
        const std::optional<quint16> port = parsePort(text);
        // Only a port a listener can use is stored; anything else waits here
        // with a note until it is one.
        m_portNote->setVisible(!port);
        if (port)
            preferences.setValue(PreferenceKeys::webhookPort, int(*port));
    });
    connect(m_port, &QLineEdit::editingFinished, this, [this, &preferences] {
        if (!parsePort(m_port->text()))
            return;
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        m_port->setText(locale.toString(int(WebhookTrigger::configuredPort(preferences))));
    });
    connect(m_binding, &QComboBox::activated, this, [this, &preferences](int index) {
        preferences.setValue(PreferenceKeys::webhookBinding, m_binding->itemData(index).toString());
    });
    connect(&preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::webhookEnabled || key == PreferenceKeys::webhookPort
            || key == PreferenceKeys::webhookBinding)
            refreshLook();
    });
    refreshLook();
}

WebhooksPane::~WebhooksPane()
{
    m_services.scheduler->cancel(m_pollID);
}

void WebhooksPane::refreshLook()
{
    const Preferences& preferences = *m_services.preferences;
    const bool enabled = preferences.boolValue(PreferenceKeys::webhookEnabled, true);
    const QString binding = preferences.stringValue(PreferenceKeys::webhookBinding, WebhookTrigger::loopbackBinding);
    const Header look = header(enabled, WebhookTrigger::configuredPort(preferences), binding);
    m_hero->setTitle(look.title);
    m_hero->setTrailing(look.trailing);
    m_hero->setSubtitle(look.subtitle);
    m_hero->setAccent(look.active ? SettingsAccent::webhooks() : SettingsAccent::inactive());

    if (m_switch->isChecked() != enabled)
        m_switch->setChecked(enabled);
    m_serverGroup->setEnabled(enabled);
    if (!m_port->hasFocus()) {
        QLocale locale;
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        const QVariant stored = preferences.value(PreferenceKeys::webhookPort);
        m_port->setText(stored.isValid() ? locale.toString(stored.toLongLong())
                                         : locale.toString(int(WebhookServer::defaultPort)));
    }
    const int index = m_binding->findData(binding);
    m_binding->setCurrentIndex(index);  // -1 leaves a value we do not know unchosen

    const bool lanChosen = enabled && binding == lan;
    m_eligibilityRow->setVisible(lanChosen);
    m_eligibility->setText(eligibilityText(m_last));
    const bool short_ = m_last.eligible != m_last.total;
    setTextColor(m_eligibility, short_ ? QColor(255, 149, 0) : secondaryTextColor(palette()));
    m_warningPaths->setText(ineligiblePathsSummary(m_last.ineligiblePaths));
    m_warning->setVisible(lanChosen && m_last.total > 0 && m_last.eligible < m_last.total);
}

void WebhooksPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_polling)
        return;
    m_polling = true;
    m_last = {};
    refresh();
}

void WebhooksPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_polling = false;
    m_services.scheduler->cancel(m_pollID);
}

void WebhooksPane::refresh()
{
    if (!m_polling)
        return;
    m_last = m_services.webhooks->lanEligibility();
    refreshLook();
    m_services.scheduler->schedule(m_pollID, refreshInterval, [this] { refresh(); });
}
