#include "app/docsrequest.h"
#include "app/helppagesserver.h"
#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "model/docsserver.h"
#include "model/workflowsnapshot.h"

#include "platform/loopbackhttp.h"

#include "support/fakeportal.h"
#include "support/manualtimeoutscheduler.h"
#include "support/rawclient.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Sends `chunks` one after another on a fresh connection and reads the whole
// answer until the server closes.
QByteArray exchange(quint16 port, const QList<QByteArray>& chunks)
{
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    for (const QByteArray& chunk : chunks) {
        socket.write(chunk);
        socket.flush();
        socket.waitForBytesWritten(5000);
    }
    QByteArray answer = socket.readAll();
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}

// Runs the event loop until `done` holds, ten seconds at most.
bool settle(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

struct DocsFixture : ::testing::Test {
    ManualTimeoutScheduler scheduler;
    DocsServer docs;
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<HelpPagesServer> server;
    quint16 port = 0;

    void SetUp() override
    {
        root = dir.filePath("docs");
        writeFile(root + "/index.html", "<h1>Help</h1>");
        writeFile(root + "/nodes/index.html", "nodes");
        writeFile(root + "/nodes/trigger.webhook.html", "webhook");
        writeFile(root + "/nodes/with space.html", "spaced");
        writeFile(root + "/fonts/a.woff2", "w2");
        writeFile(root + "/old.htm", "htm");
        writeFile(dir.filePath("secret.txt"), "secret");
        ASSERT_TRUE(QFile::link(dir.filePath("secret.txt"), root + "/link.html"));
        server = std::make_unique<HelpPagesServer>(root, scheduler, docs);
        port = server->start(0);
        ASSERT_NE(port, 0);
    }
};

TEST_F(DocsFixture, RequestTableOverLoopback)
{
    struct Case { QByteArray request; QByteArray statusLine; QByteArray type; QByteArray body; };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "<h1>Help</h1>"},
        {"GET /nodes/ HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "nodes"},
        {"GET /nodes/trigger.webhook.html?x=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "webhook"},
        {"GET /nodes/with%20space.html HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "text/html; charset=utf-8", "spaced"},
        {"GET /fonts/a.woff2 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "font/woff2", "w2"},
        {"GET /old.htm HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "application/octet-stream", "htm"},
        {"GET /../secret.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden", "text/plain", "Forbidden"},
        {"GET /%2E%2E/secret.txt HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden", "text/plain", "Forbidden"},
        {"GET /link.html HTTP/1.1\r\n\r\n", "HTTP/1.1 403 Forbidden", "text/plain", "Forbidden"},
        {"GET /missing.html HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", "text/plain", "Not Found: /missing.html"},
        {"POST / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", "text/plain", "Method Not Allowed"},
        {"get / HTTP/1.1\r\n\r\n", "HTTP/1.1 405 Method Not Allowed", "text/plain", "Method Not Allowed"},
        {"GET\r\n\r\n", "HTTP/1.1 400 Bad Request", "text/plain", "Bad Request"},
        {"GET /index.html%00.png HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", "text/plain", "Bad Request"},
        {"GET /\xff HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", "text/plain", "Bad Request"},
    };
    for (const Case& c : cases) {
        const QByteArray answer = exchange(port, {c.request});
        const QByteArray head = answer.left(answer.indexOf("\r\n\r\n"));
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        EXPECT_TRUE(head.startsWith(c.statusLine + "\r\n")) << c.request.constData() << " → " << head.constData();
        EXPECT_TRUE(head.contains("\r\nContent-Type: " + c.type + "\r\n")) << c.request.constData();
        EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
        EXPECT_TRUE(head.contains("\r\nConnection: close"));
        EXPECT_EQ(body, c.body) << c.request.constData();
    }
}

TEST_F(DocsFixture, SplitRequestAndOversizedHead)
{
    // The head arrives in three pieces: still one answer.
    const QByteArray split = exchange(port, {"GET /nodes/trigger.web", "hook.html HTTP/1.1\r\nHost:", " x\r\n\r\n"});
    EXPECT_TRUE(split.startsWith("HTTP/1.1 200 OK\r\n")) << split.constData();
    EXPECT_TRUE(split.endsWith("webhook"));

    const QByteArray huge = "GET / HTTP/1.1\r\nX-Long: " + QByteArray(9000, 'a') + "\r\n\r\n";
    EXPECT_TRUE(exchange(port, {huge}).startsWith("HTTP/1.1 400 Bad Request\r\n"));
}

TEST_F(DocsFixture, PortSettingAndRestart)
{
    struct Case { QVariant stored; quint16 port; };
    const Case cases[] = {{QVariant(), 52830}, {0, 52830}, {-5, 52830}, {70000, 52830},
                          {"abc", 52830}, {8123, 8123}, {65535, 65535}};
    for (const Case& c : cases)
        EXPECT_EQ(HelpPagesServer::configuredPort(c.stored), c.port) << c.stored.toString().toStdString();

    EXPECT_EQ(docs.port(), port);
    EXPECT_EQ(server->start(1234), port) << "a second start changes nothing";

    // A configured port that is taken falls back to one the system picks.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    HelpPagesServer second(root, scheduler, docs);
    const quint16 fallback = second.start(taken.serverPort());
    EXPECT_NE(fallback, 0);
    EXPECT_NE(fallback, taken.serverPort());
    EXPECT_TRUE(exchange(fallback, {"GET / HTTP/1.1\r\n\r\n"}).startsWith("HTTP/1.1 200 OK"));
}

TEST_F(DocsFixture, IdlePeersCannotStarveRequestsAndSlowHeadsAreDropped)
{
    // More idle connections than the bound: each newcomer closes the one idle
    // longest, so every ordinary request is answered.
    const auto idle = openIdleConnections(port, 100);
    ASSERT_EQ(idle.size(), 100u);
    ASSERT_TRUE(settle([&] { return server->openConnections() == HelpPagesServer::maxOpenConnections; }));
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(exchange(port, {"GET / HTTP/1.1\r\n\r\n"}).endsWith("<h1>Help</h1>")) << i;

    // A head not in within the read deadline is dropped unanswered (the
    // deadline hops from the scheduler's thread to the server's).
    scheduler.advance(HelpPagesServer::readDeadlineSeconds);
    EXPECT_TRUE(settle([&] { return server->openConnections() == 0; }));
    for (const auto& client : idle) {
        client->readUntilClosed();
        EXPECT_TRUE(client->closed());
        EXPECT_TRUE(client->received().isEmpty());
    }
}

TEST_F(DocsFixture, APeerThatStopsSendingEarlyIsAnsweredFromWhatItSent)
{
    RawClient cut(port);
    cut.send("GET /nodes/trigger.webhook.html HTTP/1.1\r\n");
    cut.finishSending();
    EXPECT_TRUE(cut.readUntilClosed().endsWith("\r\n\r\nwebhook"));

    RawClient empty(port);
    empty.finishSending();
    EXPECT_TRUE(empty.readUntilClosed().isEmpty()) << "nothing sent, nothing answered";
    EXPECT_TRUE(empty.closed());
}

TEST(DocsRequestTest, MissingFolder)
{
    EXPECT_EQ(handleDocsRequest("GET / HTTP/1.1", QString()).body, "Docs not found in bundle");
    EXPECT_EQ(handleDocsRequest("GET / HTTP/1.1", QString()).status, 500);
}

TEST(BuiltHelpPagesTest, EveryTypeHasItsPage)
{
    const QString root = QStringLiteral(FERROWISPS_BUILT_DOCS);
    for (const char* page : {"index.html", "nodes/index.html", "nodes/triggers/index.html", "style.css"})
        EXPECT_TRUE(QFileInfo::exists(root + "/" + page)) << page;
    ensureBuiltInNodeTypesRegistered();
    const auto types = NodeTypeRegistry::shared().allDefinitions();
    ASSERT_FALSE(types.isEmpty());
    for (const NodeTypeDefinition& type : types) {
        const auto url = nodeDocsURL(type.id, QUrl("http://127.0.0.1:1/"));
        if (!url)
            continue;  // a type without a help page (no category word in its id)
        EXPECT_TRUE(QFileInfo::exists(root + url->path())) << type.id.toStdString();
    }
    const auto answer = handleDocsRequest("GET /nodes/triggers/ HTTP/1.1", root);
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.body.contains("href=\"")) << "the trigger index links the trigger pages";
}

}  // namespace
