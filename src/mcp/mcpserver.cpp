#include "mcp/mcpserver.h"

#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "mcp/mcpconcretetoolrunner.h"
#include "mcp/mcpprotocolhandler.h"
#include "mcp/mcprequestguard.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/httprequest.h"
#include "triggers/loopbackhttp.h"
#include "triggers/triggercoordinator.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcMcpServer, "com.ferrowisps.app.mcp-server")

namespace {

QByteArray errorBody(const QString& code)
{
    return QByteArrayLiteral("{\"error\":\"") + code.toUtf8() + QByteArrayLiteral("\"}");
}

}  // namespace

MCPServer::MCPServer(Dependencies dependencies, QObject* parent) : QObject(parent), m_deps(std::move(dependencies))
{
    Q_ASSERT(m_deps.clock && m_deps.scheduler && m_deps.runner && m_deps.agentRunsEnabled);
    m_pool.setMaxThreadCount(maxConcurrentRequests);
}

MCPServer::~MCPServer()
{
    m_listener.reset();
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

    m_listener.reset();
    m_rateWindow.clear();
    m_listener = makeLoopbackListener(port);
    if (!m_listener) {
        qCCritical(lcMcpServer).noquote()
            << QStringLiteral("Failed to create MCP loopback listener on port %1").arg(port);
        // Nothing listens, so nothing is announced: the port file keeps
        // whatever an earlier start wrote.
        return std::unexpected(QStringLiteral("no listener on 127.0.0.1 port %1").arg(port));
    }
    connect(m_listener.get(), &QTcpServer::newConnection, this, &MCPServer::acceptConnections);
    const quint16 bound = m_listener->serverPort();
    qCInfo(lcMcpServer).noquote() << QStringLiteral("MCP server listening on 127.0.0.1:%1").arg(bound);
    // Published only now, with the port really bound, so the shim never reads
    // a port nobody listens on from this start.
    if (auto written = m_deps.tokens.writePort(bound); !written)
        return std::unexpected(written.error());
    return m_token;
}

void MCPServer::stop()
{
    m_listener.reset();
    m_token.clear();
    m_rateWindow.clear();
    qCInfo(lcMcpServer) << "MCP server stopped";
}

bool MCPServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 MCPServer::boundPort() const
{
    return isListening() ? m_listener->serverPort() : 0;
}

void MCPServer::acceptConnections()
{
    if (!m_listener)
        return;
    HttpRequestReader::acceptAll(
        *m_listener, *this, *m_deps.scheduler,
        [this](QTcpSocket* socket, const QByteArray& bytes, HttpRequestReader::Outcome outcome) {
            using Outcome = HttpRequestReader::Outcome;
            if (outcome == Outcome::TooLarge)
                send(socket, 413, errorBody(QStringLiteral("payload_too_large")));
            else if (outcome == Outcome::BadLength)
                send(socket, 400, errorBody(QStringLiteral("bad_request")));
            else
                handleRequest(socket, bytes);
        });
}

bool MCPServer::admitByRate()
{
    const QDateTime now = m_deps.clock->now();
    while (!m_rateWindow.empty() && m_rateWindow.front().msecsTo(now) >= 1000)
        m_rateWindow.pop_front();
    if (qsizetype(m_rateWindow.size()) >= maxRequestsPerSecond)
        return false;
    m_rateWindow.push_back(now);
    return true;
}

void MCPServer::handleRequest(QTcpSocket* socket, const QByteArray& bytes)
{
    if (bytes.size() > LoopbackHttp::maximumRequestBytes) {
        send(socket, 413, errorBody(QStringLiteral("payload_too_large")));
        return;
    }
    const auto request = HTTPRequest::parse(bytes);
    if (!request) {
        send(socket, 400, errorBody(QStringLiteral("bad_request")));
        return;
    }
    if (!admitByRate()) {
        send(socket, 429, errorBody(QStringLiteral("too_many_requests")));
        return;
    }
    if (request->method != u"POST" || request->path != u"/mcp") {
        send(socket, 404, errorBody(QStringLiteral("not_found")));
        return;
    }
    if (const auto refusal = MCPRequestGuard::authorizeMCPRequest(request->headers, m_token)) {
        send(socket, refusal->status, errorBody(refusal->error));
        return;
    }
    QPointer<MCPServer> self(this);
    QPointer<QTcpSocket> target(socket);
    std::shared_ptr<MCPToolRunner> runner = m_deps.runner;
    const QString body = request->bodyString;
    m_pool.start([self, target, runner, body] {
        const std::optional<QByteArray> reply = MCPProtocolHandler::dispatchJSONRPC(body, *runner);
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, target, reply] {
                if (!self || !target)
                    return;
                if (reply)
                    self->send(target, 200, *reply);
                else
                    self->send(target, 202, QByteArray());
            },
            Qt::QueuedConnection);
    });
}

void MCPServer::send(QTcpSocket* socket, int status, const QByteArray& body)
{
    const QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' '
                                + (status == 202 ? QByteArrayLiteral("Accepted") : reasonPhrase(status).toUtf8())
                                + "\r\nContent-Type: application/json\r\nContent-Length: "
                                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    socket->write(response);
    socket->disconnectFromHost();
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
