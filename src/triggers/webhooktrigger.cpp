#include "triggers/webhooktrigger.h"

#include "model/nodeconfig.h"
#include "platform/preferences.h"
#include "triggers/webhookserver.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWebhook)

WebhookTrigger::WebhookTrigger(const WorkflowNode& node, WebhookServer& server, Preferences& preferences)
    : m_server(server), m_preferences(preferences), m_webhookID(node.id())
{
    const AnyCodable::Map& config = node.config();
    m_path = nodeconfig::text(config, QStringLiteral("path"), QStringLiteral("/webhook"));
    if (!m_path.startsWith(u'/'))
        m_path.prepend(u'/');
    m_method = nodeconfig::text(config, QStringLiteral("method"), QStringLiteral("POST")).toUpper();
    m_requireAuth = nodeconfig::flag(config, QStringLiteral("requireAuth"), false);
    m_secret = nodeconfig::text(config, QStringLiteral("secret"), QString());
}

WebhookTrigger::~WebhookTrigger()
{
    m_server.unregisterEndpoint(m_webhookID);
}

quint16 WebhookTrigger::configuredPort(const Preferences& preferences)
{
    bool ok = false;
    const qint64 port = preferences.value(PreferenceKeys::webhookPort).toLongLong(&ok);
    if (!ok || port < 1 || port > 65535)
        return WebhookServer::defaultPort;
    return quint16(port);
}

void WebhookTrigger::start()
{
    if (!m_preferences.boolValue(PreferenceKeys::webhookEnabled, true))
        return;
    WebhookServer::Registration registration;
    registration.path = m_path;
    registration.method = m_method;
    registration.binding = m_preferences.stringValue(PreferenceKeys::webhookBinding, loopbackBinding);
    registration.requireAuth = m_requireAuth;
    registration.secret = m_secret;
    registration.port = configuredPort(m_preferences);
    // A request is answered before its event reaches the flow; the event
    // goes on through the callback this start had, whatever happens to the
    // trigger in between.
    registration.handler = [fired = onFired](const Payload& payload) { fireAcceptedQueued(fired, payload); };
    // The run is stored before the request is answered 200; a request whose
    // run cannot be stored is answered that it was not taken.
    if (onAccepted)
        registration.accept = onAccepted;
    const auto registered = m_server.registerEndpoint(m_webhookID, std::move(registration));
    if (registered)
        return;
    // Kept, but nothing listens for it yet (the server has logged why): the
    // flow shows it instead of passing for armed.
    if (registered.error() != WebhookServer::lanRefusal) {
        fire(Payload{{QStringLiteral("_triggerError"), PayloadValue::string(waitingText(registered.error()))}});
        return;
    }
    qCWarning(lcWebhook).noquote() << "Refused registration for" << m_path + u':' << registered.error();
}

QString WebhookTrigger::waitingText(const QString& listenerError)
{
    return listenerError + QStringLiteral(": this webhook receives requests once it is free");
}

void WebhookTrigger::stop()
{
    m_server.unregisterEndpoint(m_webhookID);
}
