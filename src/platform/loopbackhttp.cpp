#include "platform/loopbackhttp.h"

#include "platform/timeoutscheduling.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSocketNotifier>
#include <QStringConverter>
#include <QStringDecoder>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Outcome = HttpRequestReader::Outcome;
using LoopbackHttp::BodyFraming;

// The framing a header block (the bytes before CR LF CR LF) declares. A block
// that is not text declares nothing; the parser refuses it.
BodyFraming framingOfHead(QByteArrayView head)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(head);
    return decoder.hasError() ? BodyFraming{} : LoopbackHttp::bodyFraming(text);
}

std::optional<Outcome> outcomeFor(const BodyFraming& framing, qsizetype bodyBytes, qsizetype maximumBytes)
{
    switch (framing.kind) {
    case BodyFraming::Kind::Invalid:
        return Outcome::BadLength;
    case BodyFraming::Kind::None:
        // Bytes after the header block with no length to frame them.
        return bodyBytes > 0 ? Outcome::BadLength : Outcome::Complete;
    case BodyFraming::Kind::Length:
        if (framing.length > maximumBytes)
            return Outcome::TooLarge;
        if (bodyBytes >= framing.length)
            return Outcome::Complete;
        return std::nullopt;
    }
    return std::nullopt;
}

// Bytes taken from a socket per call.
constexpr qsizetype receiveBytes = 16 * 1024;

}  // namespace

std::optional<HttpRequestReader::Outcome> HttpRequestReader::assess(const QByteArray& bytes, const Limits& limits)
{
    return Assessor(limits).update(bytes);
}

std::optional<HttpRequestReader::Outcome> HttpRequestReader::Assessor::update(const QByteArray& bytes)
{
    const qsizetype maximum = m_limits.maximumBytes;
    if (!m_limits.headOnly && bytes.size() > maximum)
        return Outcome::TooLarge;
    if (m_headerEnd < 0) {
        // A terminator may straddle the old and the new bytes.
        const qsizetype from = std::max<qsizetype>(0, m_scanned - 3);
        m_scanned = bytes.size();
        const qsizetype terminator = bytes.indexOf(QByteArrayLiteral("\r\n\r\n"), from);
        if (terminator >= 0) {
            m_headerEnd = terminator;
            if (!m_limits.headOnly)
                m_framing = framingOfHead(QByteArrayView(bytes).first(terminator));
        }
    }
    if (m_limits.headOnly) {
        if (m_headerEnd >= 0 && m_headerEnd + 4 <= maximum)
            return Outcome::Complete;
        if (bytes.size() >= maximum)
            return Outcome::TooLarge;
        return std::nullopt;
    }
    if (m_headerEnd < 0)
        return std::nullopt;
    return outcomeFor(m_framing, bytes.size() - (m_headerEnd + 4), maximum);
}

// Deadlines may fire on the scheduler's thread; the relay carries them to the
// server's thread, and nowhere once the server is gone.
struct LocalHttpServer::Relay {
    QMutex mutex;
    LocalHttpServer* target = nullptr;

    static void run(const std::shared_ptr<Relay>& relay, const std::function<void()>& work)
    {
        QMutexLocker lock(&relay->mutex);
        LocalHttpServer* target = relay->target;
        if (!target)
            return;
        if (QThread::currentThread() == target->thread()) {
            // Only this thread can delete the server, so it outlives the call.
            lock.unlock();
            work();
            return;
        }
        // A queued call to an object deleted before it runs is discarded.
        QMetaObject::invokeMethod(target, work, Qt::QueuedConnection);
    }
};

// A listening socket of the server's own. (A QTcpServer keeps the first
// accept error it meets for good and then takes every later "try again" for
// it, pausing itself after each accept: one moment without descriptors would
// leave it deaf.)
class LocalHttpServer::Listener {
public:
    Listener(LocalHttpServer& server, int descriptor, quint16 port)
        : m_fd(descriptor), m_port(port), m_notifier(descriptor, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &server, [&server] { server.acceptPending(); });
    }
    ~Listener()
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }
    int descriptor() const { return m_fd; }
    quint16 port() const { return m_port; }
    void setAccepting(bool accepting) { m_notifier.setEnabled(accepting); }

private:
    int m_fd;
    quint16 m_port;
    QSocketNotifier m_notifier;
};

namespace {

// A listening socket on `address` and `port`, or the errno of the call that
// failed.
std::expected<std::pair<int, quint16>, int> openListeningSocket(const QHostAddress& address, quint16 port)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
    // "Any" listens on IPv4 and IPv6 alike.
    const bool any = address == QHostAddress(QHostAddress::Any);
    const bool six = any || address.protocol() == QAbstractSocket::IPv6Protocol;
    if (six) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        if (!any) {
            const Q_IPV6ADDR ip = address.toIPv6Address();
            std::memcpy(&in6->sin6_addr, &ip, sizeof ip);
        }
        length = sizeof(sockaddr_in6);
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(port);
        in4->sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    const int fd = ::socket(six ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Without IPv6, "any" is every IPv4 interface.
    if (fd < 0 && any && errno == EAFNOSUPPORT)
        return openListeningSocket(QHostAddress(QHostAddress::AnyIPv4), port);
    if (fd < 0)
        return std::unexpected(errno);
    const int on = 1;
    const int off = 0;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (any)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd, SOMAXCONN) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    const quint16 bound = ntohs(six ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                                    : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    return std::pair(fd, bound);
}

}  // namespace

LocalHttpServer::LocalHttpServer(TimeoutScheduling& scheduler, Options options, Handler handler,
                                       QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_options(options), m_handler(std::move(handler)),
      m_relay(std::make_shared<Relay>())
{
    m_options.maximumConnections = std::max(1, m_options.maximumConnections);
    m_relay->target = this;
}

LocalHttpServer::~LocalHttpServer()
{
    {
        QMutexLocker lock(&m_relay->mutex);
        m_relay->target = nullptr;
    }
    m_listener.reset();
    m_scheduler.cancel(m_retryID);
    for (HttpConnection* connection : std::exchange(m_connections, {})) {
        m_scheduler.cancel(connection->m_deadlineID);
        connection->m_server = nullptr;
    }
    // The connections are children: their destructors close the descriptors.
}

bool LocalHttpServer::listen(quint16 port, const QHostAddress& address)
{
    m_listener.reset();
    m_scheduler.cancel(m_retryID);
    const auto opened = openListeningSocket(address, port);
    if (!opened) {
        m_listenError = std::error_code(opened.error(), std::system_category());
        m_errorString = QString::fromLocal8Bit(std::strerror(opened.error()));
        return false;
    }
    m_listener = std::make_unique<Listener>(*this, opened->first, opened->second);
    m_listenError.clear();
    m_errorString.clear();
    return true;
}

void LocalHttpServer::stopListening()
{
    m_listener.reset();
    m_scheduler.cancel(m_retryID);
}

bool LocalHttpServer::isListening() const
{
    return m_listener != nullptr;
}

quint16 LocalHttpServer::serverPort() const
{
    return m_listener ? m_listener->port() : 0;
}

void LocalHttpServer::setMaximumConnections(int count)
{
    m_options.maximumConnections = std::max(1, count);
}

void LocalHttpServer::adopt(int descriptor)
{
    if (m_connections.size() >= m_options.maximumConnections && !makeRoom()) {
        ::close(descriptor);
        return;
    }
    auto* connection = new HttpConnection(descriptor, *this);
    m_connections.append(connection);
    QPointer<HttpConnection> guard(connection);
    schedule(connection->m_deadlineID, m_options.headerDeadlineSeconds, [guard] {
        if (guard)
            guard->deadlinePassed();
    });
}

bool LocalHttpServer::makeRoom()
{
    // First the connection idle longest that has not sent a whole request,
    // then the one answered longest ago; never a request being answered.
    HttpConnection* victim = nullptr;
    for (const auto phase : {HttpConnection::Phase::Reading, HttpConnection::Phase::Draining}) {
        for (HttpConnection* connection : std::as_const(m_connections)) {
            if (connection->m_phase == phase && (!victim || connection->m_lastActivity < victim->m_lastActivity))
                victim = connection;
        }
        if (victim)
            break;
    }
    if (!victim)
        return false;
    victim->drop();
    return true;
}

void LocalHttpServer::acceptPending()
{
    // A bounded batch; the notifier fires again while more wait.
    for (int i = 0; i < 256 && m_listener; ++i) {
        const int descriptor = ::accept4(m_listener->descriptor(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            adopt(descriptor);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EAGAIN:
#if EAGAIN != EWOULDBLOCK
        case EWOULDBLOCK:
#endif
            return;
        default:
            acceptFailedWith(errno);
            return;
        }
    }
}

void LocalHttpServer::acceptFailedWith(int error)
{
    m_errorString = QString::fromLocal8Bit(std::strerror(error));
    // The connection stays queued; accepting pauses (the socket would wake
    // the loop again at once) and resumes after a while.
    m_listener->setAccepting(false);
    schedule(m_retryID, m_options.acceptRetrySeconds, [this] {
        if (m_listener)
            m_listener->setAccepting(true);
    });
    // Out of descriptors: the connection idle longest gives one back.
    if (error == EMFILE || error == ENFILE)
        makeRoom();
    emit acceptFailed(m_errorString);
}

void LocalHttpServer::closed(HttpConnection* connection)
{
    m_connections.removeOne(connection);
}

void LocalHttpServer::schedule(const QUuid& id, double seconds, std::function<void()> work)
{
    m_scheduler.schedule(id, seconds, [relay = m_relay, work = std::move(work)] { Relay::run(relay, work); });
}

void LocalHttpServer::cancel(const QUuid& id)
{
    m_scheduler.cancel(id);
}

HttpConnection::HttpConnection(int descriptor, LocalHttpServer& server)
    : QObject(&server), m_fd(descriptor), m_server(&server), m_assessor(server.options().limits),
      m_lastActivity(server.nextActivity())
{
    m_readNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readable(); });
}

HttpConnection::~HttpConnection()
{
    if (m_fd < 0)
        return;
    // The server is going: its destructor cancelled the deadlines.
    m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    ::close(m_fd);
}

void HttpConnection::readable()
{
    if (m_fd < 0)
        return;
    char buffer[receiveBytes];
    if (m_phase == Phase::Draining) {
        // What the peer still sends after the reply is read and dropped, so
        // closing does not reset the connection before the reply arrived.
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0)
                continue;
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            close();
            return;
        }
    }
    if (m_phase != Phase::Reading) {
        m_readNotifier->setEnabled(false);
        return;
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_bytes.append(buffer, qsizetype(n));
            m_lastActivity = m_server->nextActivity();
            if (const auto outcome = m_assessor.update(m_bytes)) {
                finishReading(*outcome);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // The peer finished sending (or the connection failed): what arrived
        // is handed on, and a reply can still go out.
        m_peerFinished = true;
        finishReading(Outcome::PeerFinished);
        return;
    }
}

void HttpConnection::finishReading(HttpRequestReader::Outcome outcome)
{
    m_phase = Phase::Handling;
    m_readNotifier->setEnabled(false);
    m_server->cancel(m_deadlineID);
    const QByteArray bytes = std::exchange(m_bytes, {});
    m_server->m_handler(this, bytes, outcome);
}

void HttpConnection::respond(const QByteArray& message)
{
    if (m_fd < 0 || m_phase == Phase::Writing || m_phase == Phase::Draining)
        return;
    m_phase = Phase::Writing;
    m_readNotifier->setEnabled(false);
    m_out = message;
    m_lastActivity = m_server->nextActivity();
    QPointer<HttpConnection> guard(this);
    m_server->schedule(m_deadlineID, m_server->options().replyDeadlineSeconds, [guard] {
        if (guard)
            guard->deadlinePassed();
    });
    flush();
}

void HttpConnection::drop()
{
    close();
}

void HttpConnection::writable()
{
    flush();
}

void HttpConnection::flush()
{
    qsizetype sent = 0;
    while (sent < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.constData() + sent, size_t(m_out.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_out.remove(0, sent);
            if (!m_writeNotifier) {
                m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
                connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { writable(); });
            }
            m_writeNotifier->setEnabled(true);
            return;
        }
        // The peer is gone: nobody reads the rest.
        close();
        return;
    }
    m_out.clear();
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    ::shutdown(m_fd, SHUT_WR);
    if (m_peerFinished) {
        close();
        return;
    }
    m_phase = Phase::Draining;
    m_readNotifier->setEnabled(true);
}

void HttpConnection::deadlinePassed()
{
    if (m_fd < 0)
        return;
    if (m_phase == Phase::Reading && !m_headerDeadlinePassed && m_assessor.headerComplete()) {
        // The head came in time; the body has until the request deadline.
        m_headerDeadlinePassed = true;
        const auto& options = m_server->options();
        QPointer<HttpConnection> guard(this);
        m_server->schedule(m_deadlineID,
                           std::max(0.0, options.requestDeadlineSeconds - options.headerDeadlineSeconds), [guard] {
                               if (guard)
                                   guard->deadlinePassed();
                           });
        return;
    }
    if (m_phase == Phase::Handling)
        return;
    close();
}

void HttpConnection::close()
{
    if (m_fd < 0)
        return;
    // Notifiers off before the descriptor goes, so none ever watches a closed
    // or reused descriptor.
    m_readNotifier->setEnabled(false);
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    ::close(m_fd);
    m_fd = -1;
    if (m_server) {
        m_server->cancel(m_deadlineID);
        m_server->closed(this);
    }
    deleteLater();
}
