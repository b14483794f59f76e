#include "../support/manualtimeoutscheduler.h"
#include "../support/rawclient.h"

#include "platform/httprequest.h"
#include "platform/loopbackhttp.h"
#include "platform/openfilelimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTcpSocket>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Outcome = HttpRequestReader::Outcome;

bool waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

const QByteArray okReply = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

// A server whose every settled request is recorded and answered 200 at once,
// unless `hold` is set: then the connection waits for the test.
class TestServer {
public:
    explicit TestServer(LocalHttpServer::Options options = {})
        : server(scheduler, options, [this](HttpConnection* connection, const QByteArray& bytes, Outcome outcome) {
              results.append({bytes, outcome});
              if (hold)
                  held.append(connection);
              else
                  connection->respond(okReply);
          })
    {
        EXPECT_TRUE(server.listen(0));
    }
    quint16 port() const { return server.serverPort(); }

    ManualTimeoutScheduler scheduler;
    LocalHttpServer server;
    bool hold = false;
    QList<QPointer<HttpConnection>> held;
    QList<std::pair<QByteArray, Outcome>> results;
};

// Collects every warning Qt's socket notifiers print while it lives.
class NotifierWarnings {
public:
    NotifierWarnings() { s_previous = qInstallMessageHandler(&NotifierWarnings::handle); }
    ~NotifierWarnings() { qInstallMessageHandler(s_previous); }
    static QStringList lines() { return s_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QStringLiteral("QSocketNotifier")))
            s_lines << message;
        s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

}  // namespace

TEST(LocalHttp, ListensOnLoopbackAndReadsARequestSentInPieces)
{
    TestServer server;
    ASSERT_NE(server.port(), 0);
    LocalHttpServer taken(server.scheduler, {}, {});
    EXPECT_FALSE(taken.listen(server.port())) << "a port in use gives no listener";
    EXPECT_FALSE(taken.isListening());
    EXPECT_FALSE(taken.errorString().isEmpty());
    EXPECT_EQ(taken.listenError(), std::errc::address_in_use);

    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(waitFor([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray request = "POST /hooks/a HTTP/1.1\r\nContent-Length: 11\r\n\r\nhello world";
    for (qsizetype i = 0; i < request.size(); i += 7) {
        client.write(request.mid(i, 7));
        client.flush();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitFor([&] { return !server.results.isEmpty(); }));
    EXPECT_EQ(server.results.first().second, Outcome::Complete);
    const auto parsed = HTTPRequest::parse(server.results.first().first);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->bodyString, QStringLiteral("hello world"));
    QByteArray reply;
    EXPECT_TRUE(waitFor([&] {
        reply += client.readAll();
        return client.state() == QAbstractSocket::UnconnectedState;
    }));
    reply += client.readAll();
    EXPECT_EQ(reply, okReply);
    EXPECT_TRUE(waitFor([&] { return server.server.openConnections() == 0; }));
}

TEST(LocalHttp, APeerThatStopsSendingEarlyStillGetsTheReply)
{
    TestServer server;
    const QByteArray cases[] = {
        "",
        "POST / HTTP/1.1\r\nHost: a\r\n",
        "NOT HTTP AT ALL",
        "POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcd",
    };
    for (const QByteArray& sent : cases) {
        RawClient client(server.port());
        client.send(sent);
        client.finishSending();
        EXPECT_EQ(client.readUntilClosed(), okReply) << sent.toStdString();
        ASSERT_FALSE(server.results.isEmpty());
        EXPECT_EQ(server.results.last(), std::pair(sent, Outcome::PeerFinished)) << sent.toStdString();
    }
    EXPECT_EQ(server.results.size(), 4);
}

TEST(LocalHttp, OversizedBadlyFramedAndSlowPeers)
{
    TestServer server;
    {
    RawClient big(server.port());
    big.send(QByteArray(1'048'577, 'a'));
    ASSERT_TRUE(waitFor([&] { return !server.results.isEmpty(); }));
    EXPECT_EQ(server.results.first().second, Outcome::TooLarge);
    EXPECT_GT(server.results.first().first.size(), 1'048'576);
    EXPECT_EQ(big.readUntilClosed(), okReply);

    RawClient bad(server.port());
    bad.send("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 5\r\n\r\nx");
    ASSERT_TRUE(waitFor([&] { return server.results.size() == 2; }));
    EXPECT_EQ(server.results.last().second, Outcome::BadLength);
    EXPECT_EQ(bad.readUntilClosed(), okReply);
    }
    ASSERT_TRUE(waitFor([&] { return server.server.openConnections() == 0; }));

    // A head not in within its deadline is dropped unanswered; a head in
    // time gives its body until the request deadline.
    const LocalHttpServer::Options options;
    RawClient slowHead(server.port());
    slowHead.send("GET / HTTP/1.1\r\nHost: a");
    RawClient slowBody(server.port());
    slowBody.send("POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab");
    ASSERT_TRUE(waitFor([&] { return server.server.openConnections() == 2 && server.scheduler.pendingCount() == 2; }));
    server.scheduler.advance(options.headerDeadlineSeconds - 0.5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(slowHead.take());
    server.scheduler.advance(0.5);
    EXPECT_TRUE(slowHead.readUntilClosed().isEmpty());
    EXPECT_TRUE(slowHead.closed());
    EXPECT_FALSE(slowBody.take()) << "its head came in time";
    server.scheduler.advance(options.requestDeadlineSeconds - options.headerDeadlineSeconds);
    EXPECT_TRUE(slowBody.readUntilClosed().isEmpty());
    EXPECT_TRUE(slowBody.closed());
    EXPECT_EQ(server.results.size(), 2) << "timed-out peers never reach the handler";
    EXPECT_EQ(server.server.openConnections(), 0);
}

TEST(LocalHttp, AFloodOfIdlePeersMakesRoomForOrdinaryRequestsAndPrintsNothing)
{
    NotifierWarnings warnings;
    LocalHttpServer::Options options;
    options.maximumConnections = 16;
    TestServer server(options);
    const auto idle = openIdleConnections(server.port(), 200);
    ASSERT_EQ(idle.size(), 200u);
    ASSERT_TRUE(waitFor([&] { return server.server.openConnections() == 16; }));

    // Each ordinary request closes the connection idle longest to get in.
    for (int i = 0; i < 24; ++i) {
        RawClient client(server.port());
        client.send("GET /" + QByteArray::number(i) + " HTTP/1.1\r\n\r\n");
        EXPECT_EQ(client.readUntilClosed(), okReply) << i;
    }
    EXPECT_EQ(server.results.size(), 24);
    EXPECT_LE(server.server.openConnections(), 16);
    // The evicted peers were the oldest: the first ones opened are closed.
    int closed = 0;
    for (const auto& client : idle)
        closed += client->take() ? 1 : 0;
    EXPECT_GE(closed, 200 - 16);
    EXPECT_TRUE(idle.front()->closed());

    // Every connection answering a request is kept: a newcomer is refused.
    server.hold = true;
    std::vector<std::unique_ptr<RawClient>> busy;
    for (int i = 0; i < 16; ++i) {
        busy.push_back(std::make_unique<RawClient>(server.port()));
        busy.back()->send("GET / HTTP/1.1\r\n\r\n");
        ASSERT_TRUE(waitFor([&] { return server.held.size() == i + 1; }));
    }
    RawClient refused(server.port());
    refused.send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(refused.readUntilClosed().isEmpty());
    EXPECT_TRUE(refused.closed());
    for (const auto& connection : server.held) {
        ASSERT_TRUE(connection);
        connection->respond(okReply);
    }
    for (const auto& client : busy)
        EXPECT_EQ(client->readUntilClosed(), okReply);
    EXPECT_TRUE(NotifierWarnings::lines().isEmpty()) << NotifierWarnings::lines().join('\n').toStdString();
}

TEST(LocalHttp, AFailedAcceptRecoversOnTheRetry)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer runtime checks an object's type by probing its memory
    // through a pipe; with no descriptor left that probe fails and it reports
    // the server's own listener as a bad object. The ordinary build runs this.
    GTEST_SKIP() << "the sanitizers' memory probe needs the descriptors this case takes away";
#endif
    TestServer server;
    int failures = 0;
    QObject::connect(&server.server, &LocalHttpServer::acceptFailed, [&failures] { ++failures; });
    // The client connects, and before the event loop lets the server accept
    // it, no descriptor is left: the lowest free one becomes the limit.
    RawClient client(server.port());
    client.send("GET / HTTP/1.1\r\n\r\n");
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    struct rlimit lowered = saved;
    lowered.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const bool failed = waitFor([&] { return failures > 0; });
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(failed);

    // Descriptors are back, but the listener waits for its retry.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(client.take());
    server.scheduler.advance(LocalHttpServer::Options().acceptRetrySeconds);
    EXPECT_EQ(client.readUntilClosed(), okReply);
    EXPECT_TRUE(server.server.isListening());
}

TEST(LocalHttp, AServerOnAThreadOfItsOwnTakesItsDeadlinesFromTheSchedulersThread)
{
    ManualTimeoutScheduler scheduler;
    QThread thread;
    thread.start();
    const auto stop = qScopeGuard([&] {
        thread.quit();
        thread.wait();
    });
    QObject context;
    context.moveToThread(&thread);
    LocalHttpServer* server = nullptr;
    std::atomic<int> handled{0};
    QMetaObject::invokeMethod(
        &context,
        [&] {
            server = new LocalHttpServer(scheduler, {}, [&](HttpConnection* connection, const QByteArray&, Outcome) {
                connection->respond(okReply);
                ++handled;
            });
            EXPECT_TRUE(server->listen(0));
        },
        Qt::BlockingQueuedConnection);
    const quint16 port = server->serverPort();

    {
        RawClient answered(port);
        answered.send("GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(answered.readUntilClosed(), okReply);
    }
    ASSERT_TRUE(waitFor([&] { return scheduler.pendingCount() == 0; })) << "closed by its peer";
    RawClient slow(port);
    slow.send("GET / HTTP/1.1\r\n");
    ASSERT_TRUE(waitFor([&] { return scheduler.pendingCount() == 1; }));
    scheduler.advance(LocalHttpServer::Options().headerDeadlineSeconds);
    EXPECT_TRUE(slow.readUntilClosed().isEmpty());
    EXPECT_TRUE(slow.closed());
    EXPECT_EQ(handled.load(), 1);

    // The server takes its pending deadlines with it.
    RawClient pending(port);
    pending.send("GET / HTTP/1.1\r\n");
    ASSERT_TRUE(waitFor([&] { return scheduler.pendingCount() == 1; }));
    QMetaObject::invokeMethod(&context, [&] { delete server; }, Qt::BlockingQueuedConnection);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    scheduler.advance(60);
    EXPECT_TRUE(pending.readUntilClosed().isEmpty());
}

TEST(OpenFileLimit, SoftLimitIsRaisedToTheHardLimit)
{
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max > 256) {
        struct rlimit lowered = before;
        lowered.rlim_cur = 256;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    const auto raised = raiseOpenFileLimit();
    ASSERT_TRUE(raised.has_value()) << raised.error().toStdString();
    struct rlimit after {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(quint64(after.rlim_cur), *raised);
    if (before.rlim_max != RLIM_INFINITY) {
        EXPECT_EQ(after.rlim_cur, before.rlim_max);
    }
    EXPECT_EQ(raiseOpenFileLimit(), raised) << "a second call changes nothing";
}
