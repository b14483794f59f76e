#include "mcp/mcpserver.h"

#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "mcp/mcpconcretetoolrunner.h"
#include "mcp/mcpprotocolhandler.h"
#include "mcp/mcprequestguard.h"
#include "platform/httprequest.h"
#include "platform/loopbackhttp.h"
#include "platform/mainthreadcall.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMcpServer, "com.ferrowisps.app.mcp-server")

namespace {

QByteArray errorBody(const QString& code)
{
    return QByteArrayLiteral("{\"error\":\"") + code.toUtf8() + QByteArrayLiteral("\"}");
}

}  // namespace

MCPServer::MCPServer(Dependencies dependencies, QObject* parent) : QObject(parent), m_deps(std::move(dependencies))
{
    LocalHttpServer::Options options;
    options.maximumConnections = maxOpenConnections;
    m_http = std::make_unique<LocalHttpServer>(
        *m_deps.scheduler, options,
        [this](HttpConnection* connection, const QByteArray& bytes, HttpRequestReader::Outcome outcome) {
            using Outcome = HttpRequestReader::Outcome;
            if (outcome == Outcome::TooLarge)
                send(connection, 413, errorBody(QStringLiteral("payload_too_large")));
            else if (outcome == Outcome::BadLength)
                send(connection, 400, errorBody(QStringLiteral("bad_request")));
            else
                handleRequest(connection, bytes);
        });
    connect(m_http.get(), &LocalHttpServer::acceptFailed, this, [](const QString& error) {
        qCCritical(lcMcpServer).noquote() << "MCP listener failed:" << error;
    });
}

MCPServer::~MCPServer()
{
    m_http.reset();
    // Requests still waiting for a run give up, so the pool can finish.
    m_deps.runner->abandonWaits();
    m_pool.waitForDone();
}

void MCPServer::start()
{
    if (!m_deps.agentRunsEnabled()) {
        qCInfo(lcMcpServer) << "MCP server not started: AI Agents master toggle is off";
        return;
    }
    if (auto started = start(m_deps.port); !started)
        qCCritical(lcMcpServer).noquote() << "MCP server failed to start:" << started.error();
}

std::expected<QString, QString> MCPServer::start(quint16 port)
{
    auto started = listenOn(port);
    m_lastStartError = started ? QString() : started.error();
    emit stateChanged();
    return started;
}

std::expected<QString, QString> MCPServer::listenOn(quint16 port)
{
    std::optional<QString> token = m_deps.tokens.readToken();
    if (!token) {
        auto made = generateMCPToken();
        if (!made)
            return std::unexpected(made.error());
        if (auto written = m_deps.tokens.writeToken(*made); !written)
            return std::unexpected(written.error());
        token = *made;
    }
    m_token = *token;

    m_rateWindow.clear();
    if (!m_http->listen(port)) {
        qCCritical(lcMcpServer).noquote()
            << QStringLiteral("Failed to create MCP loopback listener on port %1").arg(port);
        // Nothing listens, so nothing is announced: the port file keeps
        // whatever an earlier start wrote.
        return std::unexpected(QStringLiteral("no listener on 127.0.0.1 port %1").arg(port));
    }
    const quint16 bound = m_http->serverPort();
    qCInfo(lcMcpServer).noquote() << QStringLiteral("MCP server listening on 127.0.0.1:%1").arg(bound);
    // Published only now, with the port really bound, so the shim never reads
    // a port nobody listens on from this start.
    if (auto written = m_deps.tokens.writePort(bound); !written)
        return std::unexpected(written.error());
    return m_token;
}

void MCPServer::stop()
{
    m_http->stopListening();
    m_token.clear();
    m_rateWindow.clear();
    m_lastStartError.clear();
    qCInfo(lcMcpServer) << "MCP server stopped";
    emit stateChanged();
}

bool MCPServer::isListening() const
{
    return m_http->isListening();
}

quint16 MCPServer::boundPort() const
{
    return m_http->serverPort();
}

void MCPServer::setMaxOpenConnections(int count)
{
    m_http->setMaximumConnections(count);
}

int MCPServer::openConnections() const
{
    return m_http->openConnections();
}

bool MCPServer::admitByRate()
{
    // On the monotonic clock: a wall clock set back never fills the window.
    const auto now = m_deps.clock->monotonicNow();
    while (!m_rateWindow.empty() && now - m_rateWindow.front() >= std::chrono::seconds(1))
        m_rateWindow.pop_front();
    if (qsizetype(m_rateWindow.size()) >= maxRequestsPerSecond)
        return false;
    m_rateWindow.push_back(now);
    return true;
}

void MCPServer::handleRequest(HttpConnection* connection, const QByteArray& bytes)
{
    if (bytes.size() > LoopbackHttp::maximumRequestBytes) {
        send(connection, 413, errorBody(QStringLiteral("payload_too_large")));
        return;
    }
    const auto request = HTTPRequest::parse(bytes);
    // A peer that stopped sending before its request was whole (a body
    // shorter than its length included) sent no request: a cut body would
    // reach the tools as if it were all.
    if (!request || HttpRequestReader::assess(bytes) != HttpRequestReader::Outcome::Complete) {
        send(connection, 400, errorBody(QStringLiteral("bad_request")));
        return;
    }
    if (!admitByRate()) {
        send(connection, 429, errorBody(QStringLiteral("too_many_requests")));
        return;
    }
    if (request->method != u"POST" || request->path != u"/mcp") {
        send(connection, 404, errorBody(QStringLiteral("not_found")));
        return;
    }
    if (const auto refusal = MCPRequestGuard::authorizeMCPRequest(request->headers, m_token)) {
        send(connection, refusal->status, errorBody(refusal->error));
        return;
    }
    std::shared_ptr<MCPToolRunner> runner = m_deps.runner.shared();
    const QString body = request->bodyString;
    m_pool.start([self = QPointer<MCPServer>(this), target = QPointer<HttpConnection>(connection), runner,
                  body]() mutable {
        const std::optional<QByteArray> reply = MCPProtocolHandler::dispatchJSONRPC(body, *runner);
        // The reply goes to the server's thread (the main thread) through
        // the main-thread queue, whose hand-over ThreadSanitizer sees; the
        // server and the connection are only looked at there. The guards
        // move on untouched: a guard copied or dropped here would change
        // its count on this thread after the hand-over.
        postToMainThread([self = std::move(self), target = std::move(target), reply] {
            if (!self || !target)
                return;
            if (reply)
                self->send(target, 200, *reply);
            else
                self->send(target, 202, QByteArray());
        });
    });
}

void MCPServer::send(HttpConnection* connection, int status, const QByteArray& body)
{
    const QByteArray reason = status == 202 ? QByteArrayLiteral("Accepted") : reasonPhrase(status).toUtf8();
    connection->respond(httpResponse(QByteArray::number(status) + ' ' + reason, "application/json", body));
}

void setMCPAgentAccess(bool enabled, Preferences& preferences, MCPServer& server,
                       const std::function<void(bool)>& updateLoginItem)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, enabled);
    if (enabled) {
        server.start();
        updateLoginItem(preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled, false));
    } else {
        server.stop();
        updateLoginItem(false);
    }
}
