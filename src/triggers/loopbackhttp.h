#pragma once

#include "triggers/httprequest.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <functional>
#include <memory>

class TimeoutScheduling;

// The loopback HTTP layer shared by the webhook and MCP servers: a listener
// on 127.0.0.1 and a reader that collects one request per connection.

// A server listening on 127.0.0.1 at `port` (0 picks a free port), or null
// when the port cannot be bound.
std::unique_ptr<QTcpServer> makeLoopbackListener(quint16 port, QObject* parent = nullptr);

// Reads one request from a freshly accepted connection and hands its bytes
// on exactly once. It never answers or closes the connection: the server
// does that after it has replied (or, for a dropped peer, closes it).
class HttpRequestReader final : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Complete,      // the header block and the declared body are in
        TooLarge,      // more than 1 MiB, or a declared body beyond it: answer 413
        BadLength,     // invalid, conflicting or missing-but-needed Content-Length: answer 400
        PeerFinished,  // the peer stopped sending (or the socket failed) first
        TimedOut,      // the read deadline passed: drop the peer
    };
    using Completion = std::function<void(const QByteArray& bytes, Outcome outcome)>;
    using Handler = std::function<void(QTcpSocket* socket, const QByteArray& bytes, Outcome outcome)>;

    // A slow or silent peer may hold a connection this long at most.
    static constexpr double defaultDeadlineSeconds = 15.0;

    // Starts reading. The reader lives as a child of the socket; the
    // completion runs on the socket's thread. `scheduler` must outlive the
    // socket.
    static void read(QTcpSocket* socket, TimeoutScheduling& scheduler, Completion completion,
                     double deadlineSeconds = defaultDeadlineSeconds);

    // Takes every pending connection of `listener` and reads one request from
    // each. Sockets become children of `owner`, so a stopped or restarted
    // listener never cuts a reply short, and are deleted once closed. A peer
    // whose deadline passed, or whose owner is gone, is dropped; every other
    // outcome reaches `handle`, which answers on the socket.
    //
    // With `budget`, at most budget->maximum connections are open at once:
    // further ones are closed unanswered until some end, so a flood of idle
    // peers cannot use up the process's file descriptors. The budget lives
    // as long as `owner` and is touched on the owner's thread only.
    struct ConnectionBudget {
        int maximum = 0;
        int open = 0;
    };
    static void acceptAll(QTcpServer& listener, QObject& owner, TimeoutScheduling& scheduler,
                          const Handler& handle, ConnectionBudget* budget = nullptr);

    // What the bytes read so far amount to: Outcome::Complete, TooLarge or
    // BadLength when the request is settled, nothing while more is needed.
    static std::optional<Outcome> assess(const QByteArray& bytes);

    // The same verdict, kept up to date as one request's bytes grow: the end
    // of the header block is sought only in the new bytes and the framing is
    // read once, so a peer that sends its request a byte at a time costs no
    // more than one that sends it whole.
    class Assessor {
    public:
        // `bytes`: everything read so far, the earlier bytes unchanged.
        std::optional<Outcome> update(const QByteArray& bytes);

    private:
        qsizetype m_scanned = 0;
        qsizetype m_headerEnd = -1;
        LoopbackHttp::BodyFraming m_framing;
    };

private:
    HttpRequestReader(QTcpSocket* socket, TimeoutScheduling& scheduler, Completion completion);
    ~HttpRequestReader() override;

    void take();
    void finish(Outcome outcome);

    QPointer<QTcpSocket> m_socket;
    TimeoutScheduling& m_scheduler;
    Completion m_completion;
    QByteArray m_bytes;
    Assessor m_assessor;
    QUuid m_deadlineID = QUuid::createUuid();
    bool m_done = false;
};
