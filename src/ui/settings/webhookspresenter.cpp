#include "ui/settings/webhookspresenter.h"

#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "triggers/webhooktrigger.h"

#include <QLocale>

namespace {

const QString lan = QStringLiteral("lan");

QLocale plainLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

}  // namespace

WebhooksPresenter::Header WebhooksPresenter::header(bool enabled, quint16 port, const QString& binding,
                                                   const std::optional<QString>& listenerError)
{
    if (!enabled)
        return {QStringLiteral("Webhook server disabled"), QStringLiteral("Off"),
                QStringLiteral("Enable to accept incoming requests"), false};
    if (listenerError)
        return {*listenerError, QStringLiteral("Not Listening"),
                QStringLiteral("Webhooks are served once the port is free"), false};
    return {QStringLiteral("Configured on port ") + plainLocale().toString(port), QStringLiteral("Active"),
            binding == lan ? QStringLiteral("Accepting From Local Network") : QStringLiteral("This Computer Only"), true};
}

QString WebhooksPresenter::eligibilityText(const WebhookServer::LANEligibility& eligibility)
{
    return QStringLiteral("%1 of %2 eligible").arg(eligibility.eligible).arg(eligibility.total);
}

QString WebhooksPresenter::ineligiblePathsSummary(const QStringList& paths)
{
    QString summary = paths.mid(0, 3).join(QStringLiteral(", "));
    if (paths.size() > 3)
        summary += QStringLiteral(", +%1 more").arg(paths.size() - 3);
    return summary;
}

std::optional<quint16> WebhooksPresenter::parsePort(const QString& text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    bool ok = false;
    const qlonglong value = locale.toLongLong(text.trimmed(), &ok);
    if (!ok || value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

WebhooksPresenter::WebhooksPresenter(const SettingsServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{
    connect(m_services.preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::webhookEnabled || key == PreferenceKeys::webhookPort
            || key == PreferenceKeys::webhookBinding)
            emit serverChanged();
    });
    connect(m_services.webhooks, &WebhookServer::listenerChanged, this, &WebhooksPresenter::serverChanged);
}

WebhooksPresenter::~WebhooksPresenter()
{
    m_services.scheduler->cancel(m_pollID);
}

bool WebhooksPresenter::isEnabled() const
{
    return m_services.preferences->boolValue(PreferenceKeys::webhookEnabled, true);
}

QString WebhooksPresenter::binding() const
{
    return m_services.preferences->stringValue(PreferenceKeys::webhookBinding, WebhookTrigger::loopbackBinding);
}

WebhooksPresenter::Header WebhooksPresenter::currentHeader() const
{
    return header(isEnabled(), WebhookTrigger::configuredPort(*m_services.preferences), binding(),
                  m_services.webhooks->listenerError());
}

QString WebhooksPresenter::portText() const
{
    const QVariant stored = m_services.preferences->value(PreferenceKeys::webhookPort);
    return stored.isValid() ? plainLocale().toString(stored.toLongLong())
                            : plainLocale().toString(int(WebhookServer::defaultPort));
}

QString WebhooksPresenter::configuredPortText() const
{
    return plainLocale().toString(int(WebhookTrigger::configuredPort(*m_services.preferences)));
}

bool WebhooksPresenter::isLANChosen() const
{
    return isEnabled() && binding() == lan;
}

void WebhooksPresenter::setEnabled(bool on)
{
    m_services.preferences->setValue(PreferenceKeys::webhookEnabled, on);
}

void WebhooksPresenter::typePort(const QString& text)
{
    const std::optional<quint16> port = parsePort(text);
    // Only a port a listener can use is stored; anything else waits in the
    // field with a note until it is one.
    if (m_portNote != !port) {
        m_portNote = !port;
        emit portNoteChanged(m_portNote);
    }
    if (port)
        m_services.preferences->setValue(PreferenceKeys::webhookPort, int(*port));
}

void WebhooksPresenter::setBinding(const QString& binding)
{
    m_services.preferences->setValue(PreferenceKeys::webhookBinding, binding);
}

void WebhooksPresenter::appear()
{
    if (m_polling)
        return;
    m_polling = true;
    m_last = {};
    refresh();
}

void WebhooksPresenter::disappear()
{
    m_polling = false;
    m_services.scheduler->cancel(m_pollID);
}

void WebhooksPresenter::refresh()
{
    if (!m_polling)
        return;
    m_last = m_services.webhooks->lanEligibility();
    emit eligibilityChanged();
    m_services.scheduler->schedule(m_pollID, refreshInterval, [this] { refresh(); });
}
