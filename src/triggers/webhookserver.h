#pragma once

#include "model/payload.h"
#include "platform/loopbackhttp.h"
#include "triggers/triggerprotocol.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class TimeoutScheduling;
class WallClock;
struct HTTPRequest;

// The one local HTTP server behind every webhook trigger. Each started
// webhook trigger registers an endpoint under its node id; the server listens
// while a registration exists (on 127.0.0.1, or on every interface when a
// registration asks for the local network and every registration requires a
// strong bearer token) and stops 0.5 s after the last one goes. Each request
// is read, checked (size, syntax, origin, rate, route, token) and handed to
// the matching registrations' handlers as one payload.
//
// A port another program holds is a failure the registration is told of
// (the registration is kept): the server tries the port again on the next
// registration and on a back-off of its own, and serves the registrations
// once the port is free.
//
// The rate window counts a path's requests by when they were read, on the
// monotonic clock (the scheduler's): a wall clock set back or forward
// changes nothing, and since the main thread never waits for a request's
// record to be written, requests are read as they come.
//
// Lives on the main thread; every operation holds the server's mutex for its
// whole length, so registrations and requests are applied in the order they
// arrive.
class WebhookServer final : public QObject {
    Q_OBJECT
public:
    enum class ListenerMode { Loopback, Lan };

    struct Registration {
        QString path;       // always begins with "/"
        QString method;     // upper-case
        QString binding;    // "lan" asks for the local network; anything else, loopback
        bool requireAuth = false;
        QString secret;
        quint16 port = 9274;  // 0: any free port (tests)
        std::function<void(const Payload&)> handler;
        // Called on the main thread with the payload the handler is to get:
        // the record to store as a running run before the request is
        // answered, and what the handler then gets instead, or why it cannot
        // be stored. The records of every registration a request reaches
        // are written together (all or none, off the main thread), and the
        // request is answered once that write has ended: 200 when stored,
        // the handlers then getting their events; otherwise 503 with
        // Retry-After, so its sender tries again, and no handler gets it.
        TriggerProtocol::AcceptCallback accept;
    };

    struct LANEligibility {
        int eligible = 0;
        int total = 0;
        QStringList ineligiblePaths;
        bool operator==(const LANEligibility&) const = default;
    };

    static constexpr quint16 defaultPort = 9274;
    static constexpr int maxRequestsPerSecond = 10;
    static constexpr double rateWindowSeconds = 1;
    // What a request whose run could not be stored is told to wait before
    // it tries again.
    static constexpr int retryAfterSeconds = 5;
    // Rate windows kept at most; a flood of distinct paths cannot grow memory.
    static constexpr qsizetype maxRateWindows = 4096;
    // Connections open at once at most; a newcomer beyond them makes room by
    // closing the connection idle longest without a whole request, so a flood
    // of idle peers can neither starve ordinary requests nor use up the
    // process's file descriptors (which the database and every file node
    // need too).
    static constexpr int maxOpenConnections = 256;
    // A listener that cannot have its port tries again after the first delay,
    // then after twice the last one, up to the longest.
    static constexpr double firstRetrySeconds = 1;
    static constexpr double longestRetrySeconds = 8;
    static inline const QString lanRefusal = QStringLiteral("refuse no-auth registration on LAN-bound listener");

    WebhookServer(const WallClock& clock, TimeoutScheduling& scheduler, QObject* parent = nullptr);
    ~WebhookServer() override;

    // Adds or replaces node `id`'s endpoint; refused (with lanRefusal) when the
    // local-network rule forbids it, an earlier registration of `id` then
    // staying in force. Also fails, with listenerError(), when no listener
    // serves it because its port cannot be had; the registration is then kept
    // and served once the port is free.
    [[nodiscard]] std::expected<void, QString> registerEndpoint(const QUuid& id, Registration registration);
    void unregisterEndpoint(const QUuid& id);
    LANEligibility lanEligibility() const;

    static std::expected<ListenerMode, QString> requiredListenerMode(const QList<Registration>& registrations);
    static LANEligibility lanEligibility(const QList<Registration>& registrations);
    static QString modeName(ListenerMode mode);

    // The listener's state, for the settings pane and tests.
    bool isListening() const;
    std::optional<ListenerMode> listenerMode() const;
    std::optional<quint16> listenerPort() const;
    // The port actually bound (differs from listenerPort() only for port 0).
    quint16 boundPort() const;
    // Why no listener serves the registrations ("Port 9274 is taken by
    // another program"); none while listening or with nothing registered.
    std::optional<QString> listenerError() const;
    // Node `id` is registered but waits for a listener its port can have.
    bool isWaitingForListener(const QUuid& id) const;

    // The application quits: the listener closes for good (a later
    // connection is refused; no registration or retry opens it again), and a
    // request on a connection accepted earlier that is whole only now is
    // answered 503, never 200. Every request answered 200 before was handed
    // to its registrations first, so what the server accepted is all queued.
    void stopAccepting();
    // Lower bounds, so tests can reach them, and the connections open now.
    void setMaxRateWindows(qsizetype count);
    void setMaxOpenConnections(int count);
    int openConnections() const;

signals:
    // The listener started, stopped or failed to start (queued, so a
    // receiver may ask the server at once).
    void listenerChanged();

private:
    bool isLongEnoughSecret(const Registration& registration) const;
    void startListener(ListenerMode mode, quint16 port);
    void restartListener(ListenerMode mode, quint16 port);
    void stopListener();
    void scheduleRetry();
    void retryListener();
    void announceListener(bool wasListening, const std::optional<QString>& oldError);
    void handleRequest(HttpConnection* connection, const QByteArray& bytes);
    void respond(HttpConnection* connection, int status, const QByteArray& body, QByteArrayView headers = {});
    bool refusesOrigin(const HTTPRequest& request) const;
    // `arrived`: when the request was read, in the scheduler's seconds.
    bool admitByRate(const QString& path, double arrived);
    struct Delivery;
    struct PendingAnswer;
    // Has the records of `deliveries` stored, then hands each on and answers.
    void deliverOnceStored(HttpConnection* connection, const QString& path, const Payload& payload,
                           QList<Delivery> deliveries);
    void answerStored(PendingAnswer& pending);
    // `path` is the request's path decoded, as the registrations are matched.
    Payload payloadFor(const HTTPRequest& request, const QString& path) const;

    mutable QMutex m_mutex;
    const WallClock& m_clock;
    TimeoutScheduling& m_scheduler;
    std::optional<ListenerMode> m_listenerMode;
    std::optional<quint16> m_listenerPort;
    // In registration order; matching handlers run in this order.
    QList<std::pair<QUuid, Registration>> m_registrations;
    QHash<QString, std::deque<double>> m_rateLimits;
    qsizetype m_maxRateWindows = maxRateWindows;
    const QUuid m_stopID = QUuid::createUuid();
    bool m_stopPending = false;
    std::optional<QString> m_listenerError;
    bool m_acceptingStopped = false;
    const QUuid m_retryID = QUuid::createUuid();
    double m_retryDelay = firstRetrySeconds;
    // Last, so it goes first: its connections' handlers use everything above.
    // A restarted or stopped listener keeps the connections it accepted.
    std::unique_ptr<LocalHttpServer> m_http;
};

// The payload value of a JSON document's value: objects, arrays, strings,
// Booleans, numbers (as doubles, integers kept exact up to 2^53), null.
PayloadValue payloadValueFromJSON(const QJsonValue& value);
