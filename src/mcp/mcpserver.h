#pragma once

#include "engine/workerpool.h"
#include "mcp/mcptokenstore.h"
#include "platform/required.h"
#include "platform/requiredshared.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

class HttpConnection;
class LocalHttpServer;
class MCPToolRunner;
class TimeoutScheduling;
class WallClock;

// The loopback endpoint for outside assistants: one HTTP request per
// connection on 127.0.0.1, checked for size, syntax, rate, route and the
// guard (loopback Host, no Origin, bearer token) in that order, then answered
// by the JSON-RPC handler. The token and the real port are published in the
// two credential files of MCPTokenStore.
//
// Lives on the main thread: listening, the checks and the replies happen
// there; the protocol handler and its tools run on the server's own pool, so
// a tool waiting for a run holds up neither the main thread nor other
// requests.
class MCPServer final : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 defaultPort = 52916;
    static constexpr int maxRequestsPerSecond = 50;
    // Requests answered at the same time; more wait for a free thread.
    static constexpr int maxConcurrentRequests = 8;
    // Connections open at once at most: one assistant's shim sends one
    // request at a time, so this leaves ample room while a flood of idle
    // peers can neither starve it nor use up the process's descriptors.
    static constexpr int maxOpenConnections = 64;

    struct Dependencies {
        Required<const WallClock> clock;              // the rate window
        Required<TimeoutScheduling> scheduler;        // read deadlines of slow peers, accept retries
        // Shared with the requests' threads, which may still hold it as the
        // server goes.
        RequiredShared<MCPToolRunner> runner;
        RequiredCall<bool()> agentRunsEnabled;        // read on the main thread
        MCPTokenStore tokens{QString()};
        quint16 port = defaultPort;               // what start() listens on; 0 picks a free one
    };

    explicit MCPServer(Dependencies dependencies, QObject* parent = nullptr);
    ~MCPServer() override;

    // Starts on the configured port when agent access is on; failures are
    // logged. Running again rebuilds: the token is read afresh and the
    // listener replaced.
    void start();
    // Reads (or makes and writes) the token, listens, then publishes the port
    // actually bound. Gives the token, or why the server does not run.
    [[nodiscard]] std::expected<QString, QString> start(quint16 port);
    // Stops listening and forgets the token; the credential files stay.
    void stop();

    bool isListening() const;
    quint16 boundPort() const;   // 0 when not listening
    // Why the last start left nothing listening; empty after a start that
    // listens, and after stop().
    QString lastStartError() const { return m_lastStartError; }
    QString token() const { return m_token; }
    // Lowers the bound on open connections, so tests can reach it, and the
    // connections open now.
    void setMaxOpenConnections(int count);
    int openConnections() const;

signals:
    // After every start and stop: listening, bound port or start error changed.
    void stateChanged();

private:
    std::expected<QString, QString> listenOn(quint16 port);
    void handleRequest(HttpConnection* connection, const QByteArray& bytes);
    bool admitByRate();
    void send(HttpConnection* connection, int status, const QByteArray& body);

    Dependencies m_deps;
    QString m_token;
    QString m_lastStartError;
    std::deque<std::chrono::steady_clock::time_point> m_rateWindow;
    // The requests' threads. Our own pool rather than a QThreadPool: its
    // queue is handed between threads under a lock ThreadSanitizer sees.
    WorkerPool m_pool{maxConcurrentRequests};
    std::unique_ptr<LocalHttpServer> m_http;
};

// The agent-access switch: stores the choice, starts or stops the server,
// then brings the login item in line (registered only while access is on and
// the user wants it). Main thread.
class Preferences;
void setMCPAgentAccess(bool enabled, Preferences& preferences, MCPServer& server,
                       const std::function<void(bool)>& updateLoginItem);
