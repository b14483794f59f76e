#include "triggers/webhookserver.h"

#include "model/percentdecoding.h"
#include "platform/httprequest.h"
#include "platform/loopbackhttp.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/runrecordwriter.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QStringDecoder>

#include <system_error>

Q_LOGGING_CATEGORY(lcWebhook, "com.ferrowisps.app.webhook")

namespace {

// Headers that carry credentials never travel on into payloads, where they
// would reach run records, logs, AI prompts and agents.
bool isCredentialHeader(const QString& name)
{
    return name == u"authorization" || name == u"proxy-authorization" || name == u"cookie";
}

}  // namespace

PayloadValue payloadValueFromJSON(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        PayloadMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), payloadValueFromJSON(it.value()));
        return PayloadValue::json(map);
    }
    case QJsonValue::Array: {
        PayloadList list;
        for (const QJsonValue& element : value.toArray())
            list.append(payloadValueFromJSON(element));
        return PayloadValue::array(list);
    }
    case QJsonValue::String:
        return PayloadValue::string(value.toString());
    case QJsonValue::Bool:
        return PayloadValue::boolean(value.toBool());
    case QJsonValue::Double: {
        // An integer beyond 2^53 keeps its exact digits as far as a double can.
        const QVariant number = value.toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return PayloadValue::number(double(number.toLongLong()));
        return PayloadValue::number(value.toDouble());
    }
    case QJsonValue::Null:
        return PayloadValue::null();
    case QJsonValue::Undefined:
        break;
    }
    return PayloadValue::string(value.toVariant().toString());
}

WebhookServer::WebhookServer(const WallClock& clock, TimeoutScheduling& scheduler, QObject* parent)
    : QObject(parent), m_clock(clock), m_scheduler(scheduler)
{
    LocalHttpServer::Options options;
    options.maximumConnections = maxOpenConnections;
    m_http = std::make_unique<LocalHttpServer>(
        scheduler, options,
        [this](HttpConnection* connection, const QByteArray& bytes, HttpRequestReader::Outcome outcome) {
            using Outcome = HttpRequestReader::Outcome;
            if (outcome == Outcome::TooLarge)
                respond(connection, 413, "Payload too large");
            else if (outcome == Outcome::BadLength)
                respond(connection, 400, "Bad request");
            else
                handleRequest(connection, bytes);
        });
    connect(m_http.get(), &LocalHttpServer::acceptFailed, this, [](const QString& error) {
        qCWarning(lcWebhook).noquote() << "Listener failed: a connection could not be accepted:" << error;
    });
}

WebhookServer::~WebhookServer()
{
    m_scheduler.cancel(m_stopID);
    m_scheduler.cancel(m_retryID);
}

QString WebhookServer::modeName(ListenerMode mode)
{
    return mode == ListenerMode::Lan ? QStringLiteral("lan") : QStringLiteral("loopback");
}

bool WebhookServer::isLongEnoughSecret(const Registration& registration) const
{
    return registration.requireAuth && registration.secret.toUcs4().size() >= 16;
}

std::expected<WebhookServer::ListenerMode, QString>
WebhookServer::requiredListenerMode(const QList<Registration>& registrations)
{
    const bool wantsLan = std::any_of(registrations.cbegin(), registrations.cend(),
                                      [](const Registration& r) { return r.binding == u"lan"; });
    if (!wantsLan)
        return ListenerMode::Loopback;
    // Loopback registrations share the one listener, so every one of them
    // must be protected before it may face the network.
    for (const Registration& registration : registrations) {
        if (!registration.requireAuth || registration.secret.toUcs4().size() < 16)
            return std::unexpected(lanRefusal);
    }
    return ListenerMode::Lan;
}

WebhookServer::LANEligibility WebhookServer::lanEligibility(const QList<Registration>& registrations)
{
    LANEligibility result;
    result.total = int(registrations.size());
    for (const Registration& registration : registrations) {
        if (registration.requireAuth && registration.secret.toUcs4().size() >= 16)
            ++result.eligible;
        else
            result.ineligiblePaths << registration.path;
    }
    return result;
}

WebhookServer::LANEligibility WebhookServer::lanEligibility() const
{
    QMutexLocker lock(&m_mutex);
    QList<Registration> list;
    for (const auto& entry : m_registrations)
        list << entry.second;
    return lanEligibility(list);
}

std::expected<void, QString> WebhookServer::registerEndpoint(const QUuid& id, Registration registration)
{
    QMutexLocker lock(&m_mutex);
    if (!registration.path.startsWith(u'/'))
        registration.path.prepend(u'/');
    registration.method = registration.method.toUpper();

    if (m_stopPending) {
        m_scheduler.cancel(m_stopID);
        m_stopPending = false;
    }

    QList<Registration> candidates;
    for (const auto& entry : m_registrations) {
        if (entry.first != id)
            candidates << entry.second;
    }
    candidates << registration;
    const auto mode = requiredListenerMode(candidates);
    if (!mode)
        return std::unexpected(mode.error());

    const quint16 port = registration.port;
    auto existing = std::find_if(m_registrations.begin(), m_registrations.end(),
                                 [&](const auto& entry) { return entry.first == id; });
    if (existing != m_registrations.end())
        existing->second = std::move(registration);
    else
        m_registrations.append({id, std::move(registration)});

    const std::optional<ListenerMode> oldMode = m_listenerMode;
    m_listenerMode = *mode;
    if (!m_http->isListening()) {
        // A new try at once, on this registration's port (the settings may
        // have changed it since), and a fresh back-off after it.
        m_listenerPort = port;
        m_retryDelay = firstRetrySeconds;
        startListener(*mode, port);
    } else if (!oldMode || *oldMode != *mode) {
        m_listenerPort = m_listenerPort.value_or(port);
        restartListener(*mode, *m_listenerPort);
    }
    if (m_listenerError)
        return std::unexpected(*m_listenerError);
    return {};
}

void WebhookServer::unregisterEndpoint(const QUuid& id)
{
    QMutexLocker lock(&m_mutex);
    m_registrations.removeIf([&](const auto& entry) { return entry.first == id; });
    if (m_registrations.isEmpty()) {
        m_stopPending = true;
        QPointer<WebhookServer> self(this);
        m_scheduler.schedule(m_stopID, 0.5, [self] {
            if (!self)
                return;
            QMutexLocker lock(&self->m_mutex);
            self->m_stopPending = false;
            if (self->m_registrations.isEmpty())
                self->stopListener();
        });
        return;
    }
    QList<Registration> remaining;
    for (const auto& entry : m_registrations)
        remaining << entry.second;
    const auto mode = requiredListenerMode(remaining);
    if (!mode)
        return;
    if (m_listenerPort && (!m_listenerMode || *m_listenerMode != *mode)) {
        m_listenerMode = *mode;
        restartListener(*mode, *m_listenerPort);
    }
}

bool WebhookServer::isListening() const
{
    QMutexLocker lock(&m_mutex);
    return m_http->isListening();
}

std::optional<WebhookServer::ListenerMode> WebhookServer::listenerMode() const
{
    QMutexLocker lock(&m_mutex);
    return m_listenerMode;
}

std::optional<quint16> WebhookServer::listenerPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_listenerPort;
}

quint16 WebhookServer::boundPort() const
{
    QMutexLocker lock(&m_mutex);
    return m_http->serverPort();
}

std::optional<QString> WebhookServer::listenerError() const
{
    QMutexLocker lock(&m_mutex);
    return m_listenerError;
}

bool WebhookServer::isWaitingForListener(const QUuid& id) const
{
    QMutexLocker lock(&m_mutex);
    return !m_http->isListening()
           && std::any_of(m_registrations.cbegin(), m_registrations.cend(),
                          [&id](const auto& entry) { return entry.first == id; });
}

void WebhookServer::setMaxRateWindows(qsizetype count)
{
    QMutexLocker lock(&m_mutex);
    m_maxRateWindows = std::max<qsizetype>(1, count);
}

void WebhookServer::setMaxOpenConnections(int count)
{
    m_http->setMaximumConnections(count);
}

int WebhookServer::openConnections() const
{
    return m_http->openConnections();
}

void WebhookServer::stopAccepting()
{
    QMutexLocker lock(&m_mutex);
    m_acceptingStopped = true;
    m_scheduler.cancel(m_retryID);
    m_http->stopListening();
    qCInfo(lcWebhook) << "Stopped accepting: the application quits";
}

void WebhookServer::startListener(ListenerMode mode, quint16 port)
{
    if (m_acceptingStopped)
        return;
    const bool wasListening = m_http->isListening();
    const std::optional<QString> oldError = m_listenerError;
    const bool lan = mode == ListenerMode::Lan;
    if (!m_http->listen(port, QHostAddress(lan ? QHostAddress::Any : QHostAddress::LocalHost))) {
        const QString reason = m_http->errorString();
        qCWarning(lcWebhook).noquote() << "Listener failed: port" << port << "cannot be bound"
                                       << (lan ? "on every interface:" : "on 127.0.0.1:") << reason;
        if (m_http->listenError() == std::errc::address_in_use)
            m_listenerError = QStringLiteral("Port %1 is taken by another program").arg(port);
        else
            m_listenerError = QStringLiteral("Port %1 cannot be listened on: %2").arg(port).arg(reason);
        scheduleRetry();
        announceListener(wasListening, oldError);
        return;
    }
    m_listenerError.reset();
    m_retryDelay = firstRetrySeconds;
    m_scheduler.cancel(m_retryID);
    qCInfo(lcWebhook).noquote() << QStringLiteral("Listening on port %1 (%2)")
                                       .arg(m_http->serverPort())
                                       .arg(modeName(mode));
    announceListener(wasListening, oldError);
}

void WebhookServer::restartListener(ListenerMode mode, quint16 port)
{
    m_http->stopListening();
    m_rateLimits.clear();
    startListener(mode, port);
}

void WebhookServer::stopListener()
{
    const bool wasListening = m_http->isListening();
    const std::optional<QString> oldError = m_listenerError;
    m_http->stopListening();
    m_listenerMode.reset();
    m_listenerPort.reset();
    m_listenerError.reset();
    m_retryDelay = firstRetrySeconds;
    m_scheduler.cancel(m_retryID);
    m_rateLimits.clear();
    qCInfo(lcWebhook) << "Stopped";
    announceListener(wasListening, oldError);
}

void WebhookServer::scheduleRetry()
{
    const double delay = m_retryDelay;
    m_retryDelay = std::min(2 * m_retryDelay, longestRetrySeconds);
    QPointer<WebhookServer> self(this);
    m_scheduler.schedule(m_retryID, delay, [self] {
        if (!self)
            return;
        QMutexLocker lock(&self->m_mutex);
        self->retryListener();
    });
}

void WebhookServer::retryListener()
{
    // Nothing waits once every registration is gone (the stop that follows
    // clears the rest) or a listener came up meanwhile.
    if (m_registrations.isEmpty() || m_http->isListening() || !m_listenerMode || !m_listenerPort)
        return;
    startListener(*m_listenerMode, *m_listenerPort);
}

void WebhookServer::announceListener(bool wasListening, const std::optional<QString>& oldError)
{
    if (wasListening == m_http->isListening() && oldError == m_listenerError)
        return;
    // Queued: the mutex is held here, and a receiver asks the server again.
    QMetaObject::invokeMethod(this, &WebhookServer::listenerChanged, Qt::QueuedConnection);
}

void WebhookServer::respond(HttpConnection* connection, int status, const QByteArray& body, QByteArrayView headers)
{
    connection->respond(
        httpResponse(QByteArray::number(status) + ' ' + reasonPhrase(status).toUtf8(), "text/plain", body, headers));
}

bool WebhookServer::refusesOrigin(const HTTPRequest& request) const
{
    if (m_listenerMode != ListenerMode::Loopback)
        return false;
    // A page in the user's browser can reach 127.0.0.1; browsers always send
    // Origin on such cross-site requests and a rebinding attack shows its own
    // Host name, so both are refused here.
    if (request.headers.contains(QStringLiteral("origin")))
        return true;
    const QString host = request.headers.value(QStringLiteral("host")).toLower();
    const QString port = QString::number(m_http->serverPort());
    return host != QStringLiteral("127.0.0.1:") + port && host != QStringLiteral("localhost:") + port;
}

bool WebhookServer::admitByRate(const QString& path, double arrived)
{
    // Arrival times only grow: the window is oldest first.
    auto prune = [arrived](std::deque<double>& window) {
        while (!window.empty() && arrived - window.front() >= rateWindowSeconds)
            window.pop_front();
    };
    auto found = m_rateLimits.find(path);
    if (found == m_rateLimits.end()) {
        if (m_rateLimits.size() >= m_maxRateWindows) {
            for (auto it = m_rateLimits.begin(); it != m_rateLimits.end();) {
                prune(*it);
                it = it->empty() ? m_rateLimits.erase(it) : std::next(it);
            }
        }
        if (m_rateLimits.size() >= m_maxRateWindows)
            return false;
        found = m_rateLimits.insert(path, {});
    }
    std::deque<double>& window = *found;
    prune(window);
    if (qsizetype(window.size()) >= maxRequestsPerSecond)
        return false;
    window.push_back(arrived);
    return true;
}

Payload WebhookServer::payloadFor(const HTTPRequest& request, const QString& path) const
{
    PayloadValue body;
    const QString contentType = request.headers.value(QStringLiteral("content-type"));
    if (contentType.contains(u"application/json") && request.body) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*request.body, &error);
        if (error.error == QJsonParseError::NoError && (document.isObject() || document.isArray())) {
            body = payloadValueFromJSON(document.isObject() ? QJsonValue(document.object())
                                                            : QJsonValue(document.array()));
        } else {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString text = decoder.decode(*request.body);
            body = PayloadValue::string(decoder.hasError() ? QString() : text);
        }
    } else {
        body = PayloadValue::string(request.bodyString);
    }
    PayloadMap headers;
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        if (!isCredentialHeader(it.key()))
            headers.insert(it.key(), PayloadValue::string(it.value()));
    }
    return Payload{{QStringLiteral("body"), body},
                   {QStringLiteral("headers"), PayloadValue::json(headers)},
                   {QStringLiteral("method"), PayloadValue::string(request.method)},
                   {QStringLiteral("path"), PayloadValue::string(path)},
                   {QStringLiteral("timestamp"),
                    PayloadValue::string(m_clock.now().toUTC().toString(Qt::ISODate))}};
}

// One registration's share of a request: its handler, and the record
// stored before the handler gets the event (none for a registration that
// stores nothing).
struct WebhookServer::Delivery {
    std::function<void(const Payload&)> handler;
    std::optional<AcceptedEvent> accepted;
};

// A request whose records are being written.
struct WebhookServer::PendingAnswer {
    QPointer<HttpConnection> connection;
    QString path;
    Payload payload;
    QList<Delivery> deliveries;
    int writesLeft = 0;
    // Why each writer that failed did not store its records.
    QHash<RunRecordWriter*, QString> failed;
};

void WebhookServer::handleRequest(HttpConnection* connection, const QByteArray& bytes)
{
    // The request has just been read whole: this is when it arrived.
    const double arrived = m_scheduler.now();
    QMutexLocker lock(&m_mutex);
    // Nothing is accepted once the quit has begun: the events accepted
    // before are all that runs.
    if (m_acceptingStopped)
        return respond(connection, 503, "Service unavailable");
    if (bytes.size() > LoopbackHttp::maximumRequestBytes)
        return respond(connection, 413, "Payload too large");
    const auto request = HTTPRequest::parse(bytes);
    // A request cut short by a peer that stopped sending (nothing at all, a
    // head without its blank line, a body shorter than its length) is not a
    // request; the reply still reaches the peer.
    if (!request || HttpRequestReader::assess(bytes) != HttpRequestReader::Outcome::Complete)
        return respond(connection, 400, "Bad request");
    // The path is compared as the flow spells it: a client (the usage
    // panel's own command) sends "/café" as "/caf%C3%A9". Decoded once, so
    // "%2541" stays "%41"; a broken escape is no path at all.
    const std::optional<QString> path = percentDecoded(request->path);
    if (!path)
        return respond(connection, 400, "Bad request");
    if (refusesOrigin(*request))
        return respond(connection, 403, "Forbidden");
    if (!admitByRate(*path, arrived))
        return respond(connection, 429, "Too many requests");

    QList<const Registration*> matching;
    for (const auto& entry : m_registrations) {
        if (entry.second.path == *path && entry.second.method == request->method)
            matching << &entry.second;
    }
    if (matching.isEmpty())
        return respond(connection, 404, "Not found");
    const QByteArray authorization = request->headers.value(QStringLiteral("authorization")).toUtf8();
    for (const Registration* registration : matching) {
        if (registration->requireAuth
            && !constantTimeEquals(authorization, "Bearer " + registration->secret.toUtf8()))
            return respond(connection, 401, "Unauthorized");
    }

    // The flow reads the path it was reached by, as it spells it.
    const Payload payload = payloadFor(*request, *path);
    // Copies keep the handlers safe from a registration change they might
    // cause, and from one made before the records are written.
    QList<std::pair<TriggerProtocol::AcceptCallback, std::function<void(const Payload&)>>> handlers;
    for (const Registration* registration : matching)
        handlers.append({registration->accept, registration->handler});
    lock.unlock();
    const QPointer<HttpConnection> answer(connection);
    QList<Delivery> deliveries;
    for (const auto& [accept, handler] : handlers) {
        Delivery delivery{handler, std::nullopt};
        if (accept) {
            auto accepted = accept(payload);
            if (!accepted) {
                // Nothing is written and nobody gets the event: a request is
                // taken by all its registrations or by none.
                qCWarning(lcWebhook).noquote() << "Refused a request to" << *path + u':'
                                               << "its run could not be stored:" << accepted.error();
                if (answer)
                    respond(answer, 503, "The run could not be stored; try again later",
                            "Retry-After: " + QByteArray::number(retryAfterSeconds) + "\r\n");
                return;
            }
            delivery.accepted = std::move(*accepted);
        }
        deliveries.append(std::move(delivery));
    }
    if (!answer)
        return;
    deliverOnceStored(answer, *path, payload, std::move(deliveries));
}

void WebhookServer::deliverOnceStored(HttpConnection* connection, const QString& path, const Payload& payload,
                                      QList<Delivery> deliveries)
{
    auto pending = std::make_shared<PendingAnswer>();
    pending->connection = connection;
    pending->path = path;
    pending->payload = payload;
    pending->deliveries = std::move(deliveries);
    // The records of one store go in one write. Registrations armed by one
    // coordinator share its writer, so every run of the request is stored,
    // or none is.
    QList<RunRecordWriter*> writers;
    for (const Delivery& delivery : std::as_const(pending->deliveries)) {
        if (delivery.accepted && !writers.contains(delivery.accepted->writer))
            writers << delivery.accepted->writer;
    }
    if (writers.isEmpty())
        return answerStored(*pending);
    pending->writesLeft = int(writers.size());
    for (RunRecordWriter* writer : std::as_const(writers)) {
        QList<ExecutionRun> records;
        for (const Delivery& delivery : std::as_const(pending->deliveries)) {
            if (delivery.accepted && delivery.accepted->writer == writer)
                records << delivery.accepted->record;
        }
        // The answer waits for the write, the main thread does not: it
        // comes back through the main-thread queue, while this server lasts.
        writer->record(std::move(records), this, [this, pending, writer](const RunRecordWriter::Outcome& stored) {
            if (!stored)
                pending->failed.insert(writer, stored.error());
            if (--pending->writesLeft == 0)
                answerStored(*pending);
        });
    }
}

void WebhookServer::answerStored(PendingAnswer& pending)
{
    for (const Delivery& delivery : std::as_const(pending.deliveries)) {
        if (!delivery.accepted || !delivery.accepted->settled)
            continue;
        const auto failure = pending.failed.constFind(delivery.accepted->writer);
        delivery.accepted->settled(failure == pending.failed.constEnd() ? std::nullopt
                                                                        : std::optional<QString>(*failure));
    }
    // Handlers only queue work. A stored event runs, whatever the answer: the
    // records of one store are all stored or none are, so within one store
    // a refused request leaves no run behind. Nothing is handed on that was
    // not stored.
    const bool allStored = pending.failed.isEmpty();
    for (const Delivery& delivery : std::as_const(pending.deliveries)) {
        if (!delivery.handler)
            continue;
        if (!delivery.accepted) {
            if (allStored)
                delivery.handler(pending.payload);
        } else if (!pending.failed.contains(delivery.accepted->writer)) {
            delivery.handler(delivery.accepted->event);
        }
    }
    if (!pending.connection)
        return;
    if (!allStored) {
        qCWarning(lcWebhook).noquote() << "Refused a request to" << pending.path + u':'
                                       << "its run could not be stored:" << *pending.failed.cbegin();
        return respond(pending.connection, 503, "The run could not be stored; try again later",
                       "Retry-After: " + QByteArray::number(retryAfterSeconds) + "\r\n");
    }
    respond(pending.connection, 200, "OK");
}
