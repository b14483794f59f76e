#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QList>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

// A client connection to 127.0.0.1 on a socket of its own, for what a
// QTcpSocket cannot do: stop sending while still reading (half-close), and
// open hundreds of idle connections cheaply. Never blocks: waits run the
// event loop, so a server on this thread keeps working.
class RawClient {
public:
    explicit RawClient(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            && errno != EINPROGRESS) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~RawClient()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool isValid() const { return m_fd >= 0; }
    // The handshake is done (the connection waits in the listener's queue or
    // was accepted).
    bool isConnected() const
    {
        pollfd p{m_fd, POLLOUT, 0};
        return m_fd >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
    }
    // Sends all of `bytes` once the handshake is done. The event loop runs
    // only while the socket's buffer is full, so a short request goes out
    // without giving a server on this thread a turn.
    void send(const QByteArray& bytes)
    {
        waitConnected();
        qsizetype sent = 0;
        QDeadlineTimer deadline(10000);
        while (sent < bytes.size() && !deadline.hasExpired()) {
            const ssize_t n = ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                continue;
            }
            return;
        }
    }
    // Stops sending; the connection stays open for the reply.
    void finishSending()
    {
        waitConnected();
        ::shutdown(m_fd, SHUT_WR);
    }

    // Takes what has arrived; true once the server closed its side (or reset).
    bool take()
    {
        if (m_closed)
            return true;
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                m_received.append(buffer, qsizetype(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return false;
            if (n < 0 && errno == EINTR)
                continue;
            m_closed = true;
            return true;
        }
    }
    // Runs the event loop until the server closed the connection, at most
    // `milliseconds`; the bytes received.
    QByteArray readUntilClosed(int milliseconds = 10000)
    {
        QDeadlineTimer deadline(milliseconds);
        while (!take() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return m_received;
    }
    bool closed() const { return m_closed; }
    QByteArray received() const { return m_received; }

private:
    // The handshake needs no turn of the server's event loop.
    void waitConnected()
    {
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, 2000);
    }

    int m_fd = -1;
    bool m_closed = false;
    QByteArray m_received;
};

// Whether a connection to 127.0.0.1:`port` is refused (nothing listens).
// Needs no turn of the event loop: the kernel completes the handshake of a
// listener that has not accepted yet.
inline bool connectionRefused(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
                         && errno == ECONNREFUSED;
    ::close(fd);
    return refused;
}

// Opens `count` idle connections to `port`, a few at a time so the
// listener's queue never overflows (a dropped handshake would be retried only
// after a second); runs the event loop meanwhile. Bounded to ten seconds.
inline std::vector<std::unique_ptr<RawClient>> openIdleConnections(quint16 port, int count)
{
    std::vector<std::unique_ptr<RawClient>> clients;
    QDeadlineTimer deadline(10000);
    while (int(clients.size()) < count && !deadline.hasExpired()) {
        const size_t batchStart = clients.size();
        for (int i = 0; i < 16 && int(clients.size()) < count; ++i)
            clients.push_back(std::make_unique<RawClient>(port));
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            bool connected = true;
            for (size_t i = batchStart; i < clients.size(); ++i)
                connected = connected && clients[i]->isConnected();
            if (connected || deadline.hasExpired())
                break;
        }
        QCoreApplication::processEvents();
    }
    return clients;
}
