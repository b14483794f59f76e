#pragma once

#include "triggers/webhookserver.h"
#include "ui/settings/paneheader.h"
#include "ui/settings/settingsservices.h"

#include <QObject>
#include <QUuid>

#include <optional>

// The Webhooks section's state, without widgets: the server switch, its port
// and who may connect (three preferences, followed wherever they change; only
// they are written, and triggers that start later take them up), and while
// the section is on screen, which registered endpoints the local network
// would refuse, asked of the webhook server every 2 s.
class WebhooksPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr double refreshInterval = 2.0;

    using Header = PaneHeader;
    // The header for the stored switch, port (the one triggers will use) and
    // binding, unless the listener cannot have its port: then it says so.
    static Header header(bool enabled, quint16 port, const QString& binding,
                         const std::optional<QString>& listenerError = std::nullopt);
    static QString eligibilityText(const WebhookServer::LANEligibility& eligibility);
    static QString ineligiblePathsSummary(const QStringList& paths);
    // The port typed in the field: an integer of the locale (no grouping)
    // from 1 to 65535, or none.
    static std::optional<quint16> parsePort(const QString& text);

    explicit WebhooksPresenter(const SettingsServices& services, QObject* parent = nullptr);
    ~WebhooksPresenter() override;

    bool isEnabled() const;
    QString binding() const;
    Header currentHeader() const;
    // The stored port as the field shows it (the default when none is).
    QString portText() const;
    // The port triggers will use, as the field shows it.
    QString configuredPortText() const;
    // A typed port that no listener could use waits in the field with a note.
    bool isPortNoteShown() const { return m_portNote; }
    WebhookServer::LANEligibility eligibility() const { return m_last; }
    // "Local Network" is chosen while the server is on.
    bool isLANChosen() const;

    // --- the user's intents ---
    void setEnabled(bool on);
    // Stores the port when it is one a listener can use.
    void typePort(const QString& text);
    void setBinding(const QString& binding);
    // The section came on screen or left it: the poll runs only between.
    void appear();
    void disappear();

signals:
    // The switch, the port or the binding changed, here or anywhere else, or
    // the listener started, stopped or failed to.
    void serverChanged();
    void portNoteChanged(bool shown);
    void eligibilityChanged();

private:
    void refresh();

    SettingsServices m_services;
    WebhookServer::LANEligibility m_last;
    bool m_portNote = false;
    const QUuid m_pollID = QUuid::createUuid();
    bool m_polling = false;
};
