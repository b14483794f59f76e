#pragma once

#include "platform/httprequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <system_error>

class QSocketNotifier;
class TimeoutScheduling;

// The HTTP layer shared by the application's small servers (webhooks, MCP,
// help pages): one request per connection, read until it is settled, answered
// once, then closed.

// How much of a request is read.
struct HttpReadLimits {
    // The most bytes a request may have. With headOnly the header block and
    // its blank line must end within them; otherwise the whole request may
    // have this many and one byte more is too large.
    qsizetype maximumBytes = LoopbackHttp::maximumRequestBytes;
    // The request ends with its header block; nothing after it is read.
    bool headOnly = false;
};

// What a request's bytes amount to.
class HttpRequestReader {
public:
    enum class Outcome {
        Complete,      // the header block and the declared body are in
        TooLarge,      // beyond the byte limit, or a declared body beyond it
        BadLength,     // invalid, conflicting or missing-but-needed Content-Length: answer 400
        PeerFinished,  // the peer stopped sending (or the connection failed) first
        TimedOut,      // a deadline passed: the peer is dropped
    };

    using Limits = HttpReadLimits;

    // What the bytes read so far amount to: Outcome::Complete, TooLarge or
    // BadLength when the request is settled, nothing while more is needed.
    static std::optional<Outcome> assess(const QByteArray& bytes, const Limits& limits = {});

    // The same verdict, kept up to date as one request's bytes grow: the end
    // of the header block is sought only in the new bytes and the framing is
    // read once, so a peer that sends its request a byte at a time costs no
    // more than one that sends it whole.
    class Assessor {
    public:
        explicit Assessor(Limits limits = {}) : m_limits(limits) { }
        // `bytes`: everything read so far, the earlier bytes unchanged.
        std::optional<Outcome> update(const QByteArray& bytes);
        // Whether the header block has ended.
        bool headerComplete() const { return m_headerEnd >= 0; }

    private:
        Limits m_limits;
        qsizetype m_scanned = 0;
        qsizetype m_headerEnd = -1;
        LoopbackHttp::BodyFraming m_framing;
    };
};

class LocalHttpServer;

// One accepted connection. The server reads its request and hands it on; the
// handler answers with respond(), at once or later (keep a QPointer: the
// connection may be closed meanwhile, by a deadline or to make room).
class HttpConnection final : public QObject {
    Q_OBJECT
public:
    ~HttpConnection() override;

    // Sends `message` (a whole reply) and closes the connection once it has
    // gone out. The peer may have finished sending already: the reply is
    // still written. A second call, or one after close, does nothing.
    void respond(const QByteArray& message);
    // Closes at once, unanswered.
    void drop();
    bool isOpen() const { return m_fd >= 0; }

private:
    friend class LocalHttpServer;
    enum class Phase { Reading, Handling, Writing, Draining };

    HttpConnection(int descriptor, LocalHttpServer& server);
    void readable();
    void writable();
    void finishReading(HttpRequestReader::Outcome outcome);
    void flush();
    void deadlinePassed();
    void close();

    int m_fd;
    LocalHttpServer* m_server;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    Phase m_phase = Phase::Reading;
    bool m_peerFinished = false;
    QByteArray m_bytes;
    HttpRequestReader::Assessor m_assessor;
    QByteArray m_out;
    quint64 m_lastActivity = 0;
    bool m_headerDeadlinePassed = false;
    const QUuid m_deadlineID = QUuid::createUuid();
};

// A listener and the connections it accepted, on the thread the server was
// made on. Every connection is read under deadlines kept on `scheduler`:
// the header block must be in within headerDeadlineSeconds of the accept and
// the whole request within requestDeadlineSeconds, or the peer is dropped
// unanswered. At most maximumConnections are open at once; a newcomer beyond
// that closes the connection idle longest without a complete request (or,
// with none such, the oldest one already answered), and only when every open
// connection is a request still being answered is the newcomer refused. So a
// local process that opens connections and sends nothing can neither starve
// ordinary requests nor use up the process's file descriptors. When an accept
// fails (say the process ran out of descriptors) accepting resumes after
// acceptRetrySeconds.
class LocalHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Options {
        HttpRequestReader::Limits limits;
        int maximumConnections = 64;
        double headerDeadlineSeconds = 5;
        double requestDeadlineSeconds = 15;
        // An answered connection is closed by then even if its peer neither
        // reads the reply nor closes.
        double replyDeadlineSeconds = 10;
        double acceptRetrySeconds = 1;
    };
    // Called on the server's thread with every request that is settled
    // (complete, too large, badly framed, or cut short by its peer). The
    // handler answers on the connection.
    using Handler = std::function<void(HttpConnection* connection, const QByteArray& bytes,
                                       HttpRequestReader::Outcome outcome)>;

    // `scheduler` must outlive the server; it may live on another thread, its
    // handlers then hop to this one.
    LocalHttpServer(TimeoutScheduling& scheduler, Options options, Handler handler, QObject* parent = nullptr);
    ~LocalHttpServer() override;

    // Listens on `address` (127.0.0.1 by default) at `port` (0 picks a free
    // port), replacing any earlier listener; connections already accepted are
    // answered all the same. False, and not listening, when the port cannot
    // be bound.
    bool listen(quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    // Stops accepting; connections already accepted are answered.
    void stopListening();
    bool isListening() const;
    quint16 serverPort() const;   // 0 when not listening
    QString errorString() const { return m_errorString; }
    // Why the last listen() failed (compare with std::errc, say
    // address_in_use for a port another program holds); empty after one that
    // succeeded.
    std::error_code listenError() const { return m_listenError; }

    void setMaximumConnections(int count);
    int maximumConnections() const { return m_options.maximumConnections; }
    int openConnections() const { return int(m_connections.size()); }
    const Options& options() const { return m_options; }

signals:
    // An accept failed; accepting resumes by itself.
    void acceptFailed(const QString& error);

private:
    friend class HttpConnection;
    class Listener;
    struct Relay;

    void acceptPending();
    void acceptFailedWith(int error);
    void adopt(int descriptor);
    bool makeRoom();
    void closed(HttpConnection* connection);
    void schedule(const QUuid& id, double seconds, std::function<void()> work);
    void cancel(const QUuid& id);
    quint64 nextActivity() { return ++m_activity; }

    TimeoutScheduling& m_scheduler;
    Options m_options;
    Handler m_handler;
    std::unique_ptr<Listener> m_listener;
    QString m_errorString;
    std::error_code m_listenError;
    QList<HttpConnection*> m_connections;
    std::shared_ptr<Relay> m_relay;
    const QUuid m_retryID = QUuid::createUuid();
    quint64 m_activity = 0;
};
