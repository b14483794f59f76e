#include "mcpserverfixture.h"

#include "../support/rawclient.h"

#include "mcp/mcprequestguard.h"
#include "platform/loopbackhttp.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <sys/stat.h>

namespace {

int mode(const QString& path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

class MCPServerTest : public MCPServerFixture { };

}  // namespace

TEST_F(MCPServerTest, AnswersTheHandshakeAndListsTheBuiltInTools)
{
    startServer();
    HttpReply reply = post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"1999"}})");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
                          R"("protocolVersion":"2025-03-26","serverInfo":{"name":"ferrowisps","version":"1.0.0"}}})");
    EXPECT_TRUE(reply.head.contains("\r\nContent-Type: application/json\r\n"));
    EXPECT_TRUE(reply.head.endsWith("\r\nConnection: close"));

    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":"a","method":"ping"})").body, R"({"id":"a","jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":null,"method":"ping"})").body, R"({"id":null,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})").body,
              R"({"id":3,"jsonrpc":"2.0","result":{}})");

    // An acknowledged notification: 202, nothing in the body.
    reply = post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(reply.status, 202);
    EXPECT_TRUE(reply.body.isEmpty());
    EXPECT_TRUE(reply.head.contains("\r\nContent-Length: 0\r\n"));

    const JsonValue tools = call(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    QStringList names;
    for (const JsonValue& tool : tools.member(QStringLiteral("tools"))->toArray())
        names << tool.member(QStringLiteral("name"))->toString();
    EXPECT_EQ(names, (QStringList{"list_workflows", "describe_workflow", "run_workflow", "get_run", "list_runs"}));
    const auto& list = tools.member(QStringLiteral("tools"))->toArray();
    EXPECT_EQ(writeJson(*list[0].member(QStringLiteral("inputSchema"))).value(), R"({"properties":{},"type":"object"})");
    EXPECT_EQ(writeJson(*list[3].member(QStringLiteral("inputSchema"))).value(),
              R"({"properties":{"run_id":{"description":"The id of the run to fetch.","type":"string"}},)"
              R"("required":["run_id"],"type":"object"})");
    EXPECT_EQ(list[2].member(QStringLiteral("description"))->toString().toUtf8().size(), 476);
}

TEST_F(MCPServerTest, ReportsJsonRpcErrorsInsideOkReplies)
{
    startServer();
    struct Case {
        const char* body;
        const char* reply;
    };
    const Case cases[] = {
        {"not json", R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
        {"", R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})"},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
         R"({"error":{"code":-32600,"message":"Not a valid JSON-RPC request object."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":2.0,"id":1,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Not a valid JSON-RPC request object."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Not a valid JSON-RPC request object."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1})",
         R"({"error":{"code":-32600,"message":"Not a valid JSON-RPC request object."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"1.0","id":5,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"jsonrpc must be \"2.0\"."},"id":5,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"1.0","method":"notifications/initialized"})",
         R"({"error":{"code":-32600,"message":"jsonrpc must be \"2.0\"."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"ping"})",
         R"({"error":{"code":-32600,"message":"Missing id for non-notification method."},"id":null,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":"x","method":"Ping"})",
         R"({"error":{"code":-32601,"message":"Unknown method: Ping"},"id":"x","jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":[]})",
         R"({"error":{"code":-32602,"message":"tools/call requires a params object."},"id":4,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call"})",
         R"({"error":{"code":-32602,"message":"tools/call requires a params object."},"id":4,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":""}})",
         R"({"error":{"code":-32602,"message":"tools/call requires a non-empty tool name."},"id":4,"jsonrpc":"2.0"})"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = post(c.body);
        EXPECT_EQ(reply.status, 200) << c.body;
        EXPECT_EQ(reply.body, QByteArray(c.reply)) << c.body;
    }
    // Arguments that are not an object count as none.
    const auto answer = post(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"a/b","arguments":[]}})");
    EXPECT_EQ(answer.body, R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"{\"error\":\"unknown_tool\",)"
                           R"(\"message\":\"Unknown tool: a\\/b\"}","type":"text"}],"isError":true}})");
}

TEST_F(MCPServerTest, RefusesAtTheHttpLevelWithFixedBodies)
{
    startServer();
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const QByteArray bearer = "Authorization: Bearer " + token.toUtf8() + "\r\n";
    struct Case {
        QByteArray request;
        int status;
        QByteArray body;
    };
    const QList<Case> cases = {
        {request(ping, bearer), 403, R"({"error":"host_not_allowed"})"},
        {request(ping, "Host: [::1]:52916\r\n" + bearer), 403, R"({"error":"host_not_allowed"})"},
        {request(ping, "Host: 127.0.0.2\r\n" + bearer), 403, R"({"error":"host_not_allowed"})"},
        {request(ping, "Host: localhost.\r\n" + bearer), 403, R"({"error":"host_not_allowed"})"},
        {request(ping, "Host: evil.example\r\nOrigin: http://evil.example\r\n" + bearer), 403,
         R"({"error":"host_not_allowed"})"},
        {request(ping, "Host: LOCALHOST:52916\r\nOrigin: http://evil.example\r\n" + bearer), 403,
         R"({"error":"origin_forbidden"})"},
        {request(ping, "Host: 127.0.0.1\r\nOrigin:   \r\n" + bearer), 403, R"({"error":"origin_forbidden"})"},
        {request(ping, "Host: 127.0.0.1\r\n"), 401, R"({"error":"unauthorized"})"},
        {request(ping, "Host: 127.0.0.1\r\nAuthorization: bearer " + token.toUtf8() + "\r\n"), 401,
         R"({"error":"unauthorized"})"},
        {request(ping, "Host: 127.0.0.1\r\nAuthorization: Bearer  " + token.toUtf8() + "\r\n"), 401,
         R"({"error":"unauthorized"})"},
        {request(ping, "Host: 127.0.0.1\r\nAuthorization: " + token.toUtf8() + "\r\n"), 401,
         R"({"error":"unauthorized"})"},
        {request(ping, "Host: 127.0.0.1\r\nAuthorization: Bearer " + token.left(42).toUtf8() + "\r\n"), 401,
         R"({"error":"unauthorized"})"},
        {request(ping, goodHeaders(), "GET"), 404, R"({"error":"not_found"})"},
        {request(ping, goodHeaders(), "POST", "/other"), 404, R"({"error":"not_found"})"},
        {"POST\r\n\r\n", 400, R"({"error":"bad_request"})"},
        {request(ping, goodHeaders(), "post", "/mcp?x=1"), 200, R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {request(ping, "Host: localhost:52916\r\n" + bearer), 200, R"({"id":1,"jsonrpc":"2.0","result":{}})"},
    };
    for (const Case& c : cases) {
        const HttpReply reply = exchange(port, c.request);
        EXPECT_EQ(reply.status, c.status) << c.request.toStdString();
        EXPECT_EQ(reply.body, c.body) << c.request.toStdString();
    }

    // The size limit counts headers and body together: exactly 1 MiB is
    // handled, one byte more is refused unread.
    const QByteArray head = request(QByteArray(), goodHeaders());
    const QByteArray prefix = "POST /mcp HTTP/1.1\r\n" + goodHeaders() + "Content-Length: ";
    auto sized = [&](qsizetype total) {
        qsizetype bodyBytes = total - prefix.size() - 4 - 7;  // 7 digits of length
        const QByteArray body = QByteArray(bodyBytes, ' ');
        QByteArray bytes = prefix + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        EXPECT_EQ(bytes.size(), total);
        return bytes;
    };
    Q_UNUSED(head);
    EXPECT_EQ(exchange(port, sized(1'048'576)).status, 200);
    const HttpReply tooLarge = exchange(port, sized(1'048'577));

    EXPECT_EQ(tooLarge.status, 413);
    EXPECT_EQ(tooLarge.body, R"({"error":"payload_too_large"})");

    // A peer that never ends its header block is dropped at the read
    // deadline, unanswered.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(processEventsUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    silent.write("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    ASSERT_TRUE(processEventsUntil([&] { return readScheduler.pendingCount() > 0; }));
    readScheduler.advance(LocalHttpServer::Options().headerDeadlineSeconds);
    EXPECT_TRUE(processEventsUntil([&] { return silent.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(silent.readAll().isEmpty());
}

TEST_F(MCPServerTest, AdmitsFiftyRequestsPerSecond)
{
    startServer();
    // Every parsable request counts, whatever its route or token.
    for (int i = 0; i < 49; ++i)
        ASSERT_EQ(exchange(port, request("{}", "Host: 127.0.0.1\r\n", "GET")).status, 404);
    EXPECT_EQ(exchange(port, "POST\r\n\r\n").status, 400) << "unparsable requests are not counted";
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status, 200);
    const HttpReply refused = post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, R"({"error":"too_many_requests"})");
    clock.advance(1.0);
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status, 200);
}

TEST_F(MCPServerTest, APeerThatStopsSendingEarlyIsAnsweredBadRequestUncounted)
{
    startServer();
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    const QByteArray cases[] = {
        "",
        "POST /mcp HTTP/1.1\r\n" + goodHeaders(),
        "NOT HTTP AT ALL",
        // A body shorter than its length never reaches the tools cut short.
        "POST /mcp HTTP/1.1\r\n" + goodHeaders() + "Content-Length: 100\r\n\r\n" + ping,
    };
    const QByteArray badRequest = "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 23\r\nConnection: close\r\n\r\n{\"error\":\"bad_request\"}";
    for (int round = 0; round < 15; ++round) {
        for (const QByteArray& sent : cases) {
            RawClient client(port);
            client.send(sent);
            client.finishSending();
            ASSERT_EQ(client.readUntilClosed(), badRequest) << sent.toStdString();
        }
    }
    // Sixty refusals in this second, none counted: the rate window is empty.
    for (int i = 0; i < MCPServer::maxRequestsPerSecond; ++i)
        ASSERT_EQ(post(ping).status, 200) << i;
    EXPECT_EQ(post(ping).status, 429);
}

// The window counts the time that passed, whatever the wall clock shows: set
// back two hours (as after a correction), or forward, between requests, it
// neither refuses a client under the limit nor admits one over it.
TEST_F(MCPServerTest, TheRateWindowIgnoresAWallClockSetBackOrForward)
{
    startServer();
    const QByteArray ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    for (const double step : {-7200.0, 7200.0}) {
        SCOPED_TRACE(step);
        for (int i = 0; i < MCPServer::maxRequestsPerSecond; ++i)
            ASSERT_EQ(post(ping).status, 200) << i;
        clock.stepWallTime(step);
        EXPECT_EQ(post(ping).status, 429) << "no time passed: the window is still full";
        clock.advance(1.0);
        EXPECT_EQ(post(ping).status, 200) << "a second passed: the window is empty again";
        clock.advance(1.0);
    }
}

TEST_F(MCPServerTest, IdlePeersCannotStarveRequests)
{
    startServer();
    const auto idle = openIdleConnections(port, 300);
    ASSERT_EQ(idle.size(), 300u);
    ASSERT_TRUE(processEventsUntil([&] { return server->openConnections() == MCPServer::maxOpenConnections; }));
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status, 200) << i;
    EXPECT_LE(server->openConnections(), MCPServer::maxOpenConnections);
    readScheduler.advance(LocalHttpServer::Options().headerDeadlineSeconds);
    // The idle peers are dropped at their deadline; the last ping's own
    // connection closes once its client's close has been read.
    EXPECT_TRUE(processEventsUntil([&] { return server->openConnections() == 0; })) << server->openConnections();
}

TEST(MCPRequestGuard, AnEmptyHeldTokenRefusesEveryRequest)
{
    const QHash<QString, QString> headers{{"host", "127.0.0.1"}, {"authorization", "Bearer "}};
    const auto refusal = MCPRequestGuard::authorizeMCPRequest(headers, QString());
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->status, 401);
    EXPECT_EQ(refusal->error, QStringLiteral("unauthorized"));
}

TEST_F(MCPServerTest, PublishesOwnerOnlyCredentialsOnlyForARealListener)
{
    startServer();
    const MCPTokenStore files = tokens();
    EXPECT_EQ(mode(credentialFolder()), 0700);
    EXPECT_EQ(mode(files.tokenPath()), 0600);
    EXPECT_EQ(mode(files.portPath()), 0600);
    EXPECT_EQ(token.size(), 43);
    EXPECT_FALSE(token.contains(u'+') || token.contains(u'/') || token.contains(u'='));
    EXPECT_EQ(files.readPort(), qint64(port)) << "the port really bound, not the one asked for";
    EXPECT_TRUE(QDir(credentialFolder()).entryList(QDir::Files) == (QStringList{"mcp-port", "mcp-token"}))
        << "no temporary files left behind";

    // A restart keeps the token; a token file with a line break is trimmed.
    QFile tokenFile(files.tokenPath());
    ASSERT_TRUE(tokenFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tokenFile.write("  my-token\n");
    tokenFile.close();
    server->stop();
    server->start();
    EXPECT_FALSE(server->isListening()) << "start() honours the switch, which is off";
    startServer();
    EXPECT_EQ(token, QStringLiteral("my-token"));
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status, 200);

    // An unusable token file is replaced by a new token.
    ASSERT_TRUE(tokenFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tokenFile.write(QByteArray(257, 'a'));
    tokenFile.close();
    startServer();
    EXPECT_EQ(token.size(), 43);
    EXPECT_EQ(files.readToken(), token);

    // Stopping forgets the token and keeps both files.
    const quint16 oldPort = port;
    server->stop();
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(server->token().isEmpty());
    EXPECT_EQ(files.readPort(), qint64(oldPort));
    EXPECT_EQ(files.readToken(), token);

    // A port that cannot be bound: the start fails and the port file is not
    // rewritten, so nothing announces a server that does not listen.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    const auto failed = server->start(squatter.serverPort());
    EXPECT_FALSE(failed.has_value());
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(files.readPort(), qint64(oldPort));
}

TEST(MCPTokenStore, ReadsOnlyWellFormedFiles)
{
    QTemporaryDir folder;
    const MCPTokenStore files(folder.filePath(QStringLiteral("data")));
    EXPECT_EQ(files.readToken(), std::nullopt);
    struct Case {
        QByteArray content;
        std::optional<qint64> port;
    };
    const Case cases[] = {
        {"52916", 52916}, {"52916\n", 52916}, {"+52916", 52916}, {"-1", -1},  {"5 2", std::nullopt},
        {"0x10", std::nullopt}, {"", std::nullopt}, {QByteArray(17, '1'), std::nullopt},
    };
    ASSERT_TRUE(files.writePort(1).has_value());
    for (const Case& c : cases) {
        QFile file(files.portPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        EXPECT_EQ(files.readPort(), c.port) << c.content.toStdString();
    }
    ASSERT_TRUE(files.writeToken(QStringLiteral(" \n\t ")).has_value());
    EXPECT_EQ(files.readToken(), std::nullopt);
    ASSERT_TRUE(files.writeToken(QString(256, u'x')).has_value());
    EXPECT_EQ(files.readToken(), QString(256, u'x'));
    const auto a = generateMCPToken();
    const auto b = generateMCPToken();
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->size(), 43);
}

TEST_F(MCPServerTest, TheAgentSwitchStartsAndStopsTheServerAndTheLoginItem)
{
    QList<bool> loginItem;
    auto update = [&](bool enabled) { loginItem << enabled; };
    setMCPAgentAccess(true, preferences, *server, update);
    ASSERT_TRUE(server->isListening());
    const QString first = server->token();
    setMCPAgentAccess(true, preferences, *server, update);
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(server->token(), first) << "enabling twice keeps the token";
    EXPECT_EQ(loginItem, (QList<bool>{false, false})) << "no login item unless the user asked for one";

    preferences.setValue(PreferenceKeys::mcpLoginItemEnabled, true);
    setMCPAgentAccess(true, preferences, *server, update);
    setMCPAgentAccess(false, preferences, *server, update);
    EXPECT_FALSE(server->isListening());
    EXPECT_FALSE(preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, true));
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled, false)) << "the wish survives";
    EXPECT_EQ(loginItem, (QList<bool>{false, false, true, false}));
}
