#pragma once

#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <QUuid>

#include <memory>

class Preferences;
class WebhookServer;

// The trigger of a "trigger.webhook" node: while started it holds an endpoint
// on the webhook server, and every request delivered there fires it (on the
// main thread) with the request's payload, also a request answered just
// before the trigger was stopped. A start whose port another program
// holds is reported as the node's trigger error; the endpoint stays and is
// served once the port is free.
class WebhookTrigger final : public TriggerProtocol {
public:
    // "loopback" is the binding the settings store by default; only "lan" asks
    // for the local network.
    static inline const QString loopbackBinding = QStringLiteral("loopback");

    WebhookTrigger(const WorkflowNode& node, WebhookServer& server, Preferences& preferences);
    ~WebhookTrigger() override;

    void start() override;
    void stop() override;

    QUuid webhookID() const { return m_webhookID; }
    QString path() const { return m_path; }
    QString method() const { return m_method; }
    bool requireAuth() const { return m_requireAuth; }

    // The port a start asks for: `webhookPort`, or 9274 when below 1 or above 65535.
    static quint16 configuredPort(const Preferences& preferences);
    // The trigger's error while its registration waits for a listener.
    static QString waitingText(const QString& listenerError);

private:
    WebhookServer& m_server;
    Preferences& m_preferences;
    const QUuid m_webhookID;
    QString m_path;
    QString m_method;
    bool m_requireAuth = false;
    QString m_secret;
};
