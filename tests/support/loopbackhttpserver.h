#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <arpa/inet.h>
#include <fcntl.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A small HTTP/1.1 server on 127.0.0.1 for tests and benchmarks that exercise
// the real HTTP client. It runs on threads of its own (one per connection,
// keep-alive honoured), so a test may block on a request while the server
// answers. Each request is recorded and handed to the test's handler, whose
// reply is sent back, or whose `drop` closes the connection without a reply.
class LoopbackHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return value;
            return {};
        }
        bool hasHeader(const QByteArray& name) const
        {
            for (const auto& [key, value] : headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        }
    };

    struct Reply {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool drop = false; // close the connection without answering

        static Reply text(int status, const QByteArray& body, const QByteArray& type = "text/plain")
        {
            return Reply { status, { { "Content-Type", type } }, body, false };
        }
        static Reply json(const QByteArray& body, int status = 200) { return text(status, body, "application/json"); }
        static Reply dropped() { return Reply { 0, {}, {}, true }; }
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackHttpServer(Handler handler = {}) : m_handler(std::move(handler))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 64);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            m_stopRead = fds[0];
            m_stopWrite = fds[1];
        }
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        m_stopping = true;
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(m_stopWrite, &byte, 1);
        m_acceptor.join();
        {
            std::lock_guard lock(m_mutex);
            for (int fd : m_open)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& worker : m_workers)
            worker.join();
        ::close(m_listen);
        ::close(m_stopRead);
        ::close(m_stopWrite);
    }

    void setHandler(Handler handler)
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }

    int port() const { return m_port; }
    QByteArray url(const QByteArray& path = "/") const
    {
        return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
    }

    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int requestCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_requests.size());
    }
    int connectionCount() const { return m_connections.load(); }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd fds[2] = { { m_listen, POLLIN, 0 }, { m_stopRead, POLLIN, 0 } };
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_connections;
            std::lock_guard lock(m_mutex);
            m_open.push_back(client);
            m_workers.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int client)
    {
        QByteArray buffer;
        char chunk[65536];
        const auto fill = [&]() {
            const ssize_t count = ::recv(client, chunk, sizeof chunk, 0);
            if (count <= 0)
                return false;
            buffer.append(chunk, count);
            return true;
        };
        while (!m_stopping) {
            qsizetype end;
            while ((end = buffer.indexOf("\r\n\r\n")) < 0)
                if (!fill())
                    return finish(client);
            Request request;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            qsizetype contentLength = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0)
                    continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                request.headers.append({ name, value });
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                    contentLength = value.toLongLong();
            }
            buffer.remove(0, end + 4);
            while (buffer.size() < contentLength)
                if (!fill())
                    return finish(client);
            request.body = buffer.left(contentLength);
            buffer.remove(0, contentLength);

            Handler handler;
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
                handler = m_handler;
            }
            const Reply reply = handler ? handler(request) : Reply::text(200, "ok");
            if (reply.drop)
                return finish(client);
            QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
            for (const auto& [name, value] : reply.headers)
                out += name + ": " + value + "\r\n";
            if (reply.status != 204 && reply.status != 304)
                out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
            out += "\r\n";
            if (request.method != "HEAD" && reply.status != 204 && reply.status != 304)
                out += reply.body;
            qsizetype sent = 0;
            while (sent < out.size()) {
                const ssize_t count = ::send(client, out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
                if (count <= 0)
                    return finish(client);
                sent += count;
            }
        }
        finish(client);
    }

    void finish(int client)
    {
        std::lock_guard lock(m_mutex);
        std::erase(m_open, client);
        ::close(client);
    }

    mutable std::mutex m_mutex;
    Handler m_handler;
    std::vector<Request> m_requests;
    std::vector<int> m_open;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_connections { 0 };
    int m_listen = -1;
    int m_port = 0;
    int m_stopRead = -1;
    int m_stopWrite = -1;
};
