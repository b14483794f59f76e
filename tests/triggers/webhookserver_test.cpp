#include "coordinatorfixture.h"

#include "../support/faultyvfs.h"
#include "../support/rawclient.h"

#include "platform/loopbackhttp.h"
#include "store/runrecordwriter.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <random>

namespace {

using Reply = HttpReply;

QByteArray request(const QByteArray& method, const QByteArray& target, quint16 port, const QByteArray& body = {},
                   const QByteArray& extraHeaders = {})
{
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + extraHeaders
           + (body.isEmpty() ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + "\r\n"
           + body;
}

class WebhookServerTest : public ::testing::Test {
protected:
    WebhookServer::Registration registration(const QString& path, std::function<void(const Payload&)> handler = {},
                                             bool requireAuth = false, const QString& secret = {},
                                             const QString& binding = QStringLiteral("loopback"))
    {
        WebhookServer::Registration r;
        r.path = path;
        r.method = QStringLiteral("post");
        r.binding = binding;
        r.requireAuth = requireAuth;
        r.secret = secret;
        r.port = 0;
        r.handler = handler ? std::move(handler) : [this](const Payload& p) { delivered << p; };
        return r;
    }

    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server{clock, scheduler};
    QList<Payload> delivered;
};

}  // namespace

TEST_F(WebhookServerTest, DeliversJsonBodiesAndAllowedHeaders)
{
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("hook"))));
    const quint16 port = server.boundPort();
    ASSERT_NE(port, 0);
    const Reply ok = exchange(port, request("POST", "/hook?x=1", port, R"({"a":1,"b":[true,null]})",
                                            "Content-Type: application/json; charset=utf-8\r\nX-Trace: abc\r\n"
                                            "Authorization: Bearer secret\r\nCookie: s=1\r\n"));
    EXPECT_EQ(ok.raw, QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: "
                                 "close\r\n\r\nOK"));
    ASSERT_EQ(delivered.size(), 1);
    const Payload& payload = delivered.first();
    EXPECT_EQ(payload.valueAtPath(QStringLiteral("body.a")), PayloadValue::number(1));
    EXPECT_EQ(payload.valueAtPath(QStringLiteral("body.b")),
              PayloadValue::array({PayloadValue::boolean(true), PayloadValue::null()}));
    EXPECT_EQ(payload.data.value(QStringLiteral("path")).stringValue(), QStringLiteral("/hook"));
    EXPECT_EQ(payload.data.value(QStringLiteral("method")).stringValue(), QStringLiteral("POST"));
    EXPECT_EQ(payload.valueAtPath(QStringLiteral("headers.x-trace")), PayloadValue::string(QStringLiteral("abc")));
    const auto headers = payload.data.value(QStringLiteral("headers")).jsonData();
    EXPECT_FALSE(headers.contains(QStringLiteral("authorization"))) << "credentials never reach payloads";
    EXPECT_FALSE(headers.contains(QStringLiteral("cookie")));

    exchange(port, request("POST", "/hook", port, "42", "Content-Type: application/json\r\n"));
    EXPECT_EQ(delivered.last().data.value(QStringLiteral("body")), PayloadValue::string(QStringLiteral("42")));
    exchange(port, request("POST", "/hook", port, "{\"a\":1}", "Content-Type: Application/JSON\r\n"));
    EXPECT_EQ(delivered.last().data.value(QStringLiteral("body")), PayloadValue::string(QStringLiteral("{\"a\":1}")));
}

// A client sends a path the flow spells with a colon or an accent in its
// encoded form; the request reaches the flow, which reads the path it knows.
TEST_F(WebhookServerTest, ThePayloadsPathIsTheDecodedPathItWasRoutedBy)
{
    const struct {
        QString registered;
        QByteArray target;
    } cases[] = {
        {QStringLiteral("/hook:1"), "/hook%3A1"},
        {QStringLiteral("/caf\u00e9"), "/caf%C3%A9?x=1"},
        {QStringLiteral("/100%25"), "/100%2525"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(c.registered)));
    const quint16 port = server.boundPort();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        delivered.clear();
        EXPECT_EQ(exchange(port, request("POST", c.target, port)).status, 200);
        ASSERT_EQ(delivered.size(), 1);
        EXPECT_EQ(delivered.first().data.value(QStringLiteral("path")).stringValue(), c.registered);
    }
}

TEST_F(WebhookServerTest, RefusalsWithTheirExactBodies)
{
    const QString secret = QStringLiteral("0123456789abcdef");
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/open"))));
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/locked"), {}, true, secret)));
    const quint16 port = server.boundPort();
    struct Case {
        QByteArray bytes;
        int status;
        const char* body;
    };
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const Case cases[] = {
        {request("GET", "/open", port), 404, "Not found"},
        {request("POST", "/nowhere", port), 404, "Not found"},
        {request("POST", "/locked", port), 401, "Unauthorized"},
        {request("POST", "/locked", port, {}, "Authorization: bearer " + secret.toUtf8() + "\r\n"), 401, "Unauthorized"},
        {request("POST", "/locked", port, {}, "Authorization: Bearer  " + secret.toUtf8() + "\r\n"), 401, "Unauthorized"},
        {request("POST", "/locked", port, {}, "Authorization: Bearer " + secret.toUtf8() + "\r\n"), 200, "OK"},
        {"garbage\r\n\r\n", 400, "Bad request"},
        {"POST /open HTTP/1.1\r\n" + host + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nab", 400, "Bad request"},
        {"POST /open HTTP/1.1\r\n" + host + "Content-Length: 2000000\r\n\r\n", 413, "Payload too large"},
        {request("POST", "/open", port, {}, "Origin: https://evil.example\r\n"), 403, "Forbidden"},
        {"POST /open HTTP/1.1\r\nHost: attacker.example:" + QByteArray::number(port) + "\r\n\r\n", 403, "Forbidden"},
        {"POST /open HTTP/1.1\r\n\r\n", 403, "Forbidden"},
        {"POST /open HTTP/1.1\r\nHost: localhost:" + QByteArray::number(port) + "\r\n\r\n", 200, "OK"},
    };
    for (const Case& c : cases) {
        const Reply reply = exchange(port, c.bytes);
        EXPECT_EQ(reply.status, c.status) << c.bytes.left(120).toStdString();
        EXPECT_EQ(reply.body, QByteArray(c.body)) << c.bytes.left(120).toStdString();
        scheduler.advance(1);  // keep each case out of the previous one's rate window
    }
    EXPECT_EQ(delivered.size(), 2);
}

TEST_F(WebhookServerTest, RateWindowPerPath)
{
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/a"))));
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/b"))));
    const quint16 port = server.boundPort();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200);
    const Reply eleventh = exchange(port, request("POST", "/a", port));
    EXPECT_EQ(eleventh.status, 429);
    EXPECT_EQ(eleventh.body, QByteArray("Too many requests"));
    EXPECT_EQ(exchange(port, request("POST", "/b", port)).status, 200) << "another path still answers";
    for (int i = 0; i < 10; ++i)
        exchange(port, request("POST", "/unregistered", port));
    EXPECT_EQ(exchange(port, request("POST", "/unregistered", port)).status, 429);
    scheduler.advance(1);
    EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200) << "one second later the window has room";
}

TEST_F(WebhookServerTest, RateWindowTableIsBoundedAndExpiredWindowsMakeRoom)
{
    server.setMaxRateWindows(3);
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/a"))));
    const quint16 port = server.boundPort();
    for (const QByteArray path : {"/p0", "/p1", "/p2"})
        EXPECT_EQ(exchange(port, request("POST", path, port)).status, 404);
    const Reply full = exchange(port, request("POST", "/a", port));
    EXPECT_EQ(full.status, 429) << "a table full of live windows takes no new path";
    EXPECT_EQ(full.body, QByteArray("Too many requests"));
    EXPECT_EQ(exchange(port, request("POST", "/p1", port)).status, 404) << "a path with a window still answers";
    scheduler.advance(1);
    EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200) << "expired windows are pruned for room";
    EXPECT_EQ(delivered.size(), 1);
}

// The window counts requests by when they arrived, on the monotonic clock:
// a steady nine a second is always let in, whatever the wall clock does
// meanwhile (set back two hours, then forward), and ten within a second
// still fill it.
TEST_F(WebhookServerTest, TheRateWindowCountsArrivalsAndIgnoresTheWallClock)
{
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/a"))));
    const quint16 port = server.boundPort();
    const auto pass = [&](double seconds) {
        clock.advance(seconds);
        scheduler.advance(seconds);
    };
    for (int i = 0; i < 36; ++i) {
        if (i == 12)
            clock.set(clock.now().addSecs(-2 * 3600));
        if (i == 24)
            clock.set(clock.now().addSecs(4 * 3600));
        EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200) << "request " << i;
        pass(1.0 / 9);
    }
    pass(1);
    clock.set(clock.now().addSecs(-2 * 3600));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200) << "burst " << i;
    EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 429);
    EXPECT_EQ(delivered.size(), 46);
}

TEST_F(WebhookServerTest, LanBindingNeedsStrongTokensEverywhere)
{
    const QUuid weak = QUuid::createUuid();
    ASSERT_TRUE(server.registerEndpoint(weak, registration(QStringLiteral("/weak"))));
    const auto refused = server.registerEndpoint(QUuid::createUuid(),
                                                 registration(QStringLiteral("/lan"), {}, true,
                                                              QStringLiteral("0123456789abcdef"), QStringLiteral("lan")));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), WebhookServer::lanRefusal);
    EXPECT_EQ(server.listenerMode(), WebhookServer::ListenerMode::Loopback);
    EXPECT_EQ(server.lanEligibility(), (WebhookServer::LANEligibility{0, 1, {QStringLiteral("/weak")}}));

    EXPECT_EQ(WebhookServer::lanEligibility({}), (WebhookServer::LANEligibility{}));
    auto strong = registration(QStringLiteral("/s"), {}, true, QStringLiteral("ééééééééééééééé\u00e9"));
    auto shortSecret = registration(QStringLiteral("/t"), {}, true, QStringLiteral("0123456789"));
    EXPECT_EQ(WebhookServer::lanEligibility({strong, shortSecret}),
              (WebhookServer::LANEligibility{1, 2, {QStringLiteral("/t")}}));
}

TEST_F(WebhookServerTest, StopsHalfASecondAfterTheLastRegistrationAndRestartsOnANewPort)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(server.registerEndpoint(id, registration(QStringLiteral("/a"))));
    const quint16 first = server.boundPort();
    server.unregisterEndpoint(id);
    scheduler.advance(0.4);
    EXPECT_TRUE(server.isListening());
    ASSERT_TRUE(server.registerEndpoint(id, registration(QStringLiteral("/a"))));
    EXPECT_EQ(server.boundPort(), first) << "a registration within the grace keeps the listener";
    server.unregisterEndpoint(id);
    scheduler.advance(0.5);
    EXPECT_FALSE(server.isListening());

    // A new port takes effect when the listener starts from stopped.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 chosen = probe.serverPort();
    probe.close();
    auto onPort = registration(QStringLiteral("/a"));
    onPort.port = chosen;
    ASSERT_TRUE(server.registerEndpoint(id, onPort));
    EXPECT_EQ(server.boundPort(), chosen);
    EXPECT_EQ(exchange(chosen, request("POST", "/a", chosen)).status, 200);
}

// Another program holds the port: the registration hears so and is kept; the
// server tries the port again, ever less often, and serves it once free, at
// once when a registration arrives then. With nothing registered it tries
// nothing.
TEST_F(WebhookServerTest, APortAnotherProgramHoldsIsAFailureUntilItIsFree)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    int changes = 0;
    QObject counting;  // goes before the count does
    QObject::connect(&server, &WebhookServer::listenerChanged, &counting, [&changes] { ++changes; });
    const QString taken = QStringLiteral("Port %1 is taken by another program").arg(port);
    const QUuid id = QUuid::createUuid();
    auto held = registration(QStringLiteral("/a"));
    held.port = port;

    const auto refused = server.registerEndpoint(id, held);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), taken);
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.listenerError(), taken);
    EXPECT_TRUE(server.isWaitingForListener(id));
    EXPECT_FALSE(server.isWaitingForListener(QUuid::createUuid()));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changes, 1);

    // Tries after 1 s, then 2 s later; still held.
    scheduler.advance(WebhookServer::firstRetrySeconds);
    scheduler.advance(2 * WebhookServer::firstRetrySeconds - 0.01);
    EXPECT_FALSE(server.isListening());
    holder.close();
    scheduler.advance(0.01);
    EXPECT_TRUE(server.isListening());
    EXPECT_EQ(server.boundPort(), port);
    EXPECT_EQ(server.listenerError(), std::nullopt);
    EXPECT_FALSE(server.isWaitingForListener(id));
    EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200);
    EXPECT_EQ(delivered.size(), 1) << "the kept registration is served";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(changes, 2);

    // Held again after a stop: a re-registration tries the port at once.
    server.unregisterEndpoint(id);
    scheduler.advance(0.5);
    ASSERT_FALSE(server.isListening());
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
    EXPECT_FALSE(server.registerEndpoint(id, held));
    holder.close();
    EXPECT_TRUE(server.registerEndpoint(id, held));
    EXPECT_TRUE(server.isListening());

    // Nobody registered: the port freed later is left alone.
    server.unregisterEndpoint(id);
    scheduler.advance(0.5);
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
    EXPECT_FALSE(server.registerEndpoint(id, held));
    server.unregisterEndpoint(id);
    scheduler.advance(0.5);
    EXPECT_EQ(server.listenerError(), std::nullopt);
    holder.close();
    scheduler.advance(2 * WebhookServer::longestRetrySeconds);
    EXPECT_FALSE(server.isListening());
}

TEST_F(WebhookServerTest, StillAnswersAfterAFlood)
{
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/a"))));
    const quint16 port = server.boundPort();
    // 200 connections at once, half of them silent, on loopback only.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 200; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        clients.push_back(std::move(socket));
    }
    processEventsUntil([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [](const auto& s) { return s->state() == QAbstractSocket::ConnectedState; });
    });
    for (size_t i = 0; i < clients.size(); i += 2)
        clients[i]->write(request("POST", "/flood" + QByteArray::number(int(i)), port));
    // Every peer that sent a request gets its answer (404, or 429 past the window).
    EXPECT_TRUE(processEventsUntil([&] {
        for (size_t i = 0; i < clients.size(); i += 2) {
            clients[i]->readAll();
            if (clients[i]->state() != QAbstractSocket::UnconnectedState)
                return false;
        }
        return true;
    }));
    scheduler.advance(LocalHttpServer::Options().requestDeadlineSeconds);  // silent peers are dropped
    clients.clear();
    EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200);
}

TEST_F(WebhookServerTest, IdlePeersCannotStarveRequestsAndAreDroppedAtTheHeadDeadline)
{
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/a"))));
    const quint16 port = server.boundPort();
    // More idle connections than the bound of 256: each newcomer closes the
    // one idle longest, and every ordinary request is answered at once.
    const auto idle = openIdleConnections(port, 300);
    ASSERT_EQ(idle.size(), 300u);
    ASSERT_TRUE(processEventsUntil([&] { return server.openConnections() == WebhookServer::maxOpenConnections; }));
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(exchange(port, request("POST", "/a", port)).status, 200) << i;
        scheduler.advance(0.2);  // within the path's rate window
    }
    EXPECT_EQ(delivered.size(), 24);
    EXPECT_LE(server.openConnections(), WebhookServer::maxOpenConnections);

    // The idle peers left are dropped when their heads are overdue.
    scheduler.advance(LocalHttpServer::Options().headerDeadlineSeconds);
    EXPECT_EQ(server.openConnections(), 0);
    EXPECT_TRUE(processEventsUntil([&] {
        return std::all_of(idle.begin(), idle.end(), [](const auto& client) { return client->take(); });
    }));
    for (const auto& client : idle)
        EXPECT_TRUE(client->received().isEmpty());
}

TEST_F(WebhookServerTest, APeerThatStopsSendingEarlyIsAnsweredBadRequest)
{
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/a"))));
    const quint16 port = server.boundPort();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    const QByteArray cases[] = {
        "",
        "POST /a HTTP/1.1\r\n" + host,
        "NOT HTTP AT ALL",
        // Shorter than its declared length: refused rather than delivered cut.
        "POST /a HTTP/1.1\r\n" + host + "Content-Length: 10\r\n\r\nabcd",
    };
    const QByteArray badRequest = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain\r\nContent-Length: 11\r\n"
                                  "Connection: close\r\n\r\nBad request";
    for (const QByteArray& sent : cases) {
        RawClient client(port);
        client.send(sent);
        client.finishSending();
        EXPECT_EQ(client.readUntilClosed(), badRequest) << sent.toStdString();
    }
    EXPECT_TRUE(delivered.isEmpty());
    RawClient whole(port);
    whole.send(request("POST", "/a", port, "abcd"));
    whole.finishSending();
    EXPECT_TRUE(whole.readUntilClosed().endsWith("\r\n\r\nOK")) << "a whole request sent before the end";
    EXPECT_EQ(delivered.size(), 1);
}

// At quit the listener closes for good: a new connection is refused, a
// request on a connection accepted before is answered 503 and never handed
// on, and neither a registration nor a retry opens the listener again.
TEST_F(WebhookServerTest, OnceStoppedAcceptingNothingMoreIsAnswered200)
{
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(server.registerEndpoint(id, registration(QStringLiteral("/a"))));
    const quint16 port = server.boundPort();
    RawClient early(port);
    early.send("POST /a HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n");
    ASSERT_TRUE(processEventsUntil([&] { return server.openConnections() == 1; }));

    server.stopAccepting();
    EXPECT_FALSE(server.isListening());
    EXPECT_TRUE(connectionRefused(port));

    early.send("Content-Length: 0\r\n\r\n");
    EXPECT_TRUE(early.readUntilClosed().startsWith("HTTP/1.1 503 ")) << early.received().toStdString();
    EXPECT_TRUE(delivered.isEmpty());

    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration(QStringLiteral("/b"))));
    scheduler.advance(2 * WebhookServer::longestRetrySeconds);
    EXPECT_FALSE(server.isListening());
}

TEST(WebhookTrigger, ReadsItsNodeAndPreferences)
{
    QTemporaryDir folder;
    Preferences preferences(std::make_unique<QSettings>(folder.filePath(QStringLiteral("p.ini")), QSettings::IniFormat));
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    WorkflowNode node(QUuid::createUuid(), QStringLiteral("trigger.webhook"), QPointF(),
                      {{QStringLiteral("path"), AnyCodable(QStringLiteral("hooks/new"))},
                       {QStringLiteral("method"), AnyCodable(QStringLiteral("put"))},
                       {QStringLiteral("requireAuth"), AnyCodable(QStringLiteral("true"))}});
    WebhookTrigger trigger(node, server, preferences);
    EXPECT_EQ(trigger.path(), QStringLiteral("/hooks/new"));
    EXPECT_EQ(trigger.method(), QStringLiteral("PUT"));
    EXPECT_FALSE(trigger.requireAuth()) << "a Boolean stored as text counts as missing";
    EXPECT_EQ(WebhookTrigger::configuredPort(preferences), 9274);
    preferences.setValue(PreferenceKeys::webhookPort, 0);
    EXPECT_EQ(WebhookTrigger::configuredPort(preferences), 9274);
    preferences.setValue(PreferenceKeys::webhookPort, 70000);
    EXPECT_EQ(WebhookTrigger::configuredPort(preferences), 9274);

    preferences.setValue(PreferenceKeys::webhookEnabled, false);
    trigger.start();
    EXPECT_FALSE(server.isListening()) << "switched off: nothing registers";

    // Fires arrive on the main thread, after the reply; none after destruction.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    preferences.setValue(PreferenceKeys::webhookEnabled, true);
    preferences.setValue(PreferenceKeys::webhookPort, port);
    auto live = std::make_unique<WebhookTrigger>(node, server, preferences);
    QList<Payload> fires;
    live->onFired = [&](const Payload& p) { fires << p; };
    live->start();
    EXPECT_EQ(exchange(port, request("PUT", "/hooks/new", port, "hi")).status, 200);
    ASSERT_TRUE(processEventsUntil([&] { return fires.size() == 1; }));
    EXPECT_EQ(fires.first().data.value(QStringLiteral("body")).stringValue(), QStringLiteral("hi"));
    clock.advance(1);
    live.reset();
    scheduler.advance(0.5);
    EXPECT_FALSE(server.isListening());
}

// Started on a port another program holds, the trigger reports why as its
// error (no request fires it meanwhile); once the port is free the requests
// fire it as usual.
TEST(WebhookTrigger, APortTakenIsTheTriggersErrorUntilTheServerHasIt)
{
    QTemporaryDir folder;
    Preferences preferences(std::make_unique<QSettings>(folder.filePath(QStringLiteral("p.ini")), QSettings::IniFormat));
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    preferences.setValue(PreferenceKeys::webhookPort, port);
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    WorkflowNode node(QUuid::createUuid(), QStringLiteral("trigger.webhook"), QPointF(),
                      {{QStringLiteral("path"), AnyCodable(QStringLiteral("/x"))}});
    WebhookTrigger trigger(node, server, preferences);
    QList<Payload> fires;
    trigger.onFired = [&](const Payload& p) { fires << p; };
    trigger.start();
    ASSERT_EQ(fires.size(), 1);
    EXPECT_EQ(fires.first().data.value(QStringLiteral("_triggerError")).stringValue(),
              QStringLiteral("Port %1 is taken by another program: this webhook receives requests once it is free")
                  .arg(port));

    holder.close();
    scheduler.advance(WebhookServer::firstRetrySeconds);
    EXPECT_EQ(exchange(port, request("POST", "/x", port, "hi")).status, 200);
    ASSERT_TRUE(processEventsUntil([&] { return fires.size() == 2; }));
    EXPECT_EQ(fires.last().data.value(QStringLiteral("body")).stringValue(), QStringLiteral("hi"));
}

// A request answered just before its trigger went (an edit of the flow or
// its switch between the answer and the delivery) still fires it: an
// accepted request is never dropped.
TEST(WebhookTrigger, ARequestAnsweredBeforeTheTriggerWentStillFires)
{
    QTemporaryDir folder;
    Preferences preferences(std::make_unique<QSettings>(folder.filePath(QStringLiteral("p.ini")), QSettings::IniFormat));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    preferences.setValue(PreferenceKeys::webhookPort, port);
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    const WorkflowNode node(QUuid::createUuid(), QStringLiteral("trigger.webhook"), QPointF(),
                            {{QStringLiteral("path"), AnyCodable(QStringLiteral("/x"))}});
    auto trigger = std::make_unique<WebhookTrigger>(node, server, preferences);
    QList<Payload> fires;
    trigger->onFired = [&](const Payload& p) { fires << p; };
    trigger->start();
    // A second endpoint on the same route is handed each request right
    // after the trigger: it takes the trigger away before the delivery.
    WebhookServer::Registration edit;
    edit.path = QStringLiteral("/x");
    edit.method = QStringLiteral("POST");
    edit.port = port;
    edit.handler = [&](const Payload&) { trigger.reset(); };
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), edit));

    EXPECT_EQ(exchange(port, request("POST", "/x", port, "hi")).status, 200);
    ASSERT_FALSE(trigger);
    ASSERT_TRUE(processEventsUntil([&] { return fires.size() == 1; }));
    EXPECT_EQ(fires.first().data.value(QStringLiteral("body")).stringValue(), QStringLiteral("hi"));
    EXPECT_EQ(exchange(port, request("POST", "/x", port, "hi")).status, 200) << "the other endpoint still serves";
    QCoreApplication::processEvents();
    EXPECT_EQ(fires.size(), 1) << "nothing fires the trigger that has gone once it was gone";
}

TEST(WebhookTrigger, RestartedQuicklyStaysRegistered)
{
    QTemporaryDir folder;
    Preferences preferences(std::make_unique<QSettings>(folder.filePath(QStringLiteral("p.ini")), QSettings::IniFormat));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    preferences.setValue(PreferenceKeys::webhookPort, port);
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    int fires = 0;
    TriggerManager manager([&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
        return std::make_unique<WebhookTrigger>(*node, server, preferences);
    });
    manager.onTriggerFired = [&](const QUuid&, const Payload&) { ++fires; };
    const auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), QStringLiteral("trigger.webhook"), QPointF(),
                                                     AnyCodable::Map{{QStringLiteral("path"), AnyCodable(QStringLiteral("/x"))}});

    // Re-arming one node replaces its trigger, and a stop followed at once by
    // a start: either way the last word is the registration.
    manager.startTrigger(node);
    manager.startTrigger(node);
    manager.stopTrigger(node->id());
    manager.startTrigger(node);
    scheduler.advance(0.5);
    ASSERT_TRUE(server.isListening());
    EXPECT_EQ(exchange(port, request("POST", "/x", port)).status, 200);
    EXPECT_TRUE(processEventsUntil([&] { return fires == 1; }));
    manager.stopAll();
}

namespace {

class WebhookFlowTest : public CoordinatorFixture {
protected:
    WebhookFlowTest()
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
        probe.close();
        preferences.setValue(QStringLiteral("webhookPort"), port);
    }
    ManualTimeoutScheduler webhookScheduler;
    WebhookServer server{clock, webhookScheduler};
    quint16 port = 0;
};

}  // namespace

TEST_F(WebhookFlowTest, APostStartsTheFlowAndTheRunKeepsBodyAndAllowedHeaders)
{
    auto flow = makeFlow({QStringLiteral("trigger.webhook"), QStringLiteral("utility.log")}, true, false);
    const QUuid hook = nodeOfType(*flow, QStringLiteral("trigger.webhook"));
    flow->node(hook)->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/orders")));
    ASSERT_TRUE(store.save(*flow).has_value());
    TriggerManager manager([&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
        return std::make_unique<WebhookTrigger>(*node, server, preferences);
    });
    manager.onTriggerFired = [&](const QUuid& nodeID, const Payload& payload) {
        coordinator->handleTriggerFired(flow->id(), flow, nodeID, payload);
    };
    manager.startTrigger(flow->node(hook));

    const QByteArray secret
        = flow->node(hook)->config().value(QStringLiteral("secret")).stringValue().value_or(QString()).toUtf8();
    const Reply reply = exchange(port, request("POST", "/orders?token=dropped", port, R"({"id":7})",
                                               "Content-Type: application/json\r\nAuthorization: Bearer " + secret
                                                   + "\r\n"));
    EXPECT_EQ(reply.status, 200);
    ASSERT_TRUE(processEventsUntil([&] { return storedRuns(flow->id()).size() == 1 && registry.activeRuns().isEmpty(); }));
    const ExecutionRun run = ExecutionStore::makeRun(storedRuns(flow->id()).first());
    const auto output = run.nodeResults.value(hook).outputPayload;
    ASSERT_TRUE(output);
    EXPECT_EQ(output->valueAtPath(QStringLiteral("body.id")), PayloadValue::number(7));
    EXPECT_EQ(output->valueAtPath(QStringLiteral("headers.content-type")),
              PayloadValue::string(QStringLiteral("application/json")));
    EXPECT_FALSE(output->valueAtPath(QStringLiteral("headers.authorization")));
    EXPECT_EQ(output->data.value(QStringLiteral("path")).stringValue(), QStringLiteral("/orders"));
    manager.stopAll();
}

namespace {

// The open editor's model, holding every event it is given in its queue
// until the test lets it go on.
class QueueingEditor final : public QObject, public WorkflowViewModelHandle {
public:
    void runTriggerEvent(const QUuid& trigger, const Payload& payload,
                         std::function<void(const QUuid&, const Payload&)> handoff) override
    {
        held << [trigger, payload, handoff] { handoff(trigger, payload); };
    }
    void runAndWait(const std::optional<QUuid>&, const Payload&,
                    std::function<void(std::optional<ExecutionRun>)> done) override
    {
        done(std::nullopt);
    }
    std::optional<QString> lastError() const override { return std::nullopt; }
    void setLastError(const std::optional<QString>&) override { }
    void startStreamingGlow(const QUuid&) override { }
    void clearStreamingGlow() override { }
    void refreshCanvas() override { }

    QList<std::function<void()>> held;
};

// An armed flow whose webhook is the real trigger on the real server.
class ArmedWebhookTest : public WebhookFlowTest {
protected:
    ArmedWebhookTest()
    {
        realTrigger = [this](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
            if (node->typeID() != u"trigger.webhook")
                return nullptr;
            return std::make_unique<WebhookTrigger>(*node, server, preferences);
        };
        flow = makeFlow({QStringLiteral("trigger.webhook"), QStringLiteral("utility.log")});
        hook = nodeOfType(*flow, QStringLiteral("trigger.webhook"));
        flow->node(hook)->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/orders")));
        EXPECT_TRUE(store.save(*flow).has_value());
        EXPECT_EQ(coordinator->arm(flow), TriggerCoordinator::ArmOutcome::Armed);
    }
    ~ArmedWebhookTest() override { coordinator->disarmAll(); }

    // Request number `n` to the flow's path, as sent.
    QByteArray postBytes(int n)
    {
        const QByteArray secret
            = flow->node(hook)->config().value(QStringLiteral("secret")).stringValue().value_or(QString()).toUtf8();
        return request("POST", "/orders", port, "{\"n\":" + QByteArray::number(n) + "}",
                       "Content-Type: application/json\r\nAuthorization: Bearer " + secret + "\r\n");
    }
    Reply post(int n) { return exchange(port, postBytes(n)); }

    // The request number each stored run's trigger record holds, by run id.
    QHash<QUuid, int> storedRequests()
    {
        QHash<QUuid, int> requests;
        for (const ExecutionRunSummary& row : storedRuns(flow->id())) {
            const ExecutionRun run = ExecutionStore::makeRun(row);
            const auto output = run.nodeResults.value(hook).outputPayload;
            const auto n = output ? output->valueAtPath(QStringLiteral("body.n")) : std::nullopt;
            requests.insert(run.id, n && n->doubleValue() ? int(*n->doubleValue()) : -1);
        }
        return requests;
    }

    std::shared_ptr<Workflow> flow;
    QUuid hook;
};

}  // namespace

// A request answered 200 is a stored run by the time its sender reads the
// answer: running, with the request's payload, also while it waits in the
// open editor's queue. Its run then takes that row (one row per request),
// which ends completed.
TEST_F(ArmedWebhookTest, EveryRequestAnswered200IsAStoredRunBeforeTheAnswer)
{
    QueueingEditor editor;
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    ASSERT_EQ(post(1).status, 200);
    auto stored = storedRequests();
    ASSERT_EQ(stored.size(), 1) << "an event waiting in the editor's queue has its row";
    const QUuid queued = stored.keys().first();
    EXPECT_EQ(stored.value(queued), 1);
    EXPECT_EQ(storedRuns(flow->id()).first().status, QStringLiteral("running"));
    ASSERT_TRUE(processEventsUntil([&] { return editor.held.size() == 1; }));

    // Without the editor, straight to a run.
    coordinator->removeActiveViewModel(flow->id());
    ASSERT_EQ(post(2).status, 200);
    stored = storedRequests();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(QSet<int>(stored.cbegin(), stored.cend()), (QSet<int>{1, 2}));

    // The editor lets its event go on as with it closed.
    editor.held.takeFirst()();
    ASSERT_TRUE(processEventsUntil([&] {
        const auto rows = storedRuns(flow->id());
        return registry.activeRuns().isEmpty() && rows.size() == 2
               && std::all_of(rows.cbegin(), rows.cend(),
                              [](const ExecutionRunSummary& row) { return row.status == u"completed"; });
    }));
    EXPECT_TRUE(storedRequests().contains(queued)) << "the queued event's run kept its row";
    EXPECT_FALSE(coordinator->runRecordingProblem());
}

namespace {

// Holds the coordinator's writer of event records before each write until
// the test lets it go (at most ten seconds, so a broken test fails instead
// of hanging). Its state outlives it on the writer's thread.
class WriterHold {
public:
    explicit WriterHold(RunRecordWriter& writer) : m_writer(writer)
    {
        writer.setBeforeWriteForTesting([state = m_state] {
            std::unique_lock lock(state->mutex);
            ++state->entered;
            state->changed.wait_for(lock, std::chrono::seconds(10), [&] { return state->open; });
        });
    }
    ~WriterHold()
    {
        m_writer.setBeforeWriteForTesting({});
        release();
    }
    void release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->open = true;
        m_state->changed.notify_all();
    }
    int entered()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->entered;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int entered = 0;
    };
    RunRecordWriter& m_writer;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

}  // namespace

// The answer waits for the write of the run's record, the main thread does
// not: while the writer is held, the event loop turns, a request on another
// path is answered, and a client keeping to nine a second on the same path is
// read as it comes, counted by when it arrived, and answered 200 once its
// record is stored, never 429.
TEST_F(ArmedWebhookTest, TheAnswerWaitsForTheRecordAndTheMainThreadDoesNot)
{
    RunRecordWriter& writer = coordinator->eventRecords();
    WriterHold hold(writer);
    std::vector<std::unique_ptr<RawClient>> clients;
    const auto send = [&](int n) {
        clients.push_back(std::make_unique<RawClient>(port));
        clients.back()->send(postBytes(n));
        ASSERT_TRUE(processEventsUntil([&] { return writer.pendingWrites() == n; })) << n;
        webhookScheduler.advance(1.0 / 9);
    };
    send(1);
    ASSERT_TRUE(processEventsUntil([&] { return hold.entered() == 1; }));

    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(processEventsUntil([&] { return turned; }));
    EXPECT_EQ(exchange(port, request("POST", "/elsewhere", port)).status, 404);
    for (int n = 2; n <= 12; ++n)
        send(n);
    for (const auto& client : clients) {
        client->take();
        EXPECT_TRUE(client->received().isEmpty()) << "no answer before the record is stored";
    }
    EXPECT_TRUE(storedRuns(flow->id()).isEmpty());

    hold.release();
    for (size_t i = 0; i < clients.size(); ++i) {
        const QByteArray reply = clients[i]->readUntilClosed();
        EXPECT_TRUE(reply.startsWith("HTTP/1.1 200 ")) << i << ": " << reply.toStdString();
        EXPECT_TRUE(storedRequests().values().contains(int(i) + 1)) << "stored before its answer";
    }
    ASSERT_TRUE(processEventsUntil([&] {
        const auto rows = storedRuns(flow->id());
        return registry.activeRuns().isEmpty() && rows.size() == 12
               && std::all_of(rows.cbegin(), rows.cend(),
                              [](const ExecutionRunSummary& row) { return row.status == u"completed"; });
    }));
}

namespace {

// The faulty file system is in place before any connection opens and goes
// after the last one closed.
struct FaultyDisk {
    FaultyVfs vfs;
};

// Two armed flows whose webhooks share one path, on a disk that fails when
// told to.
class SharedPathWebhookTest : protected FaultyDisk, public ArmedWebhookTest {
protected:
    SharedPathWebhookTest()
    {
        other = makeFlow({QStringLiteral("trigger.webhook"), QStringLiteral("utility.log")});
        otherHook = nodeOfType(*other, QStringLiteral("trigger.webhook"));
        other->node(otherHook)->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/orders")));
        other->node(otherHook)->setConfigValue(QStringLiteral("secret"), flow->node(hook)->config().value(QStringLiteral("secret")));
        EXPECT_TRUE(store.save(*other).has_value());
        EXPECT_EQ(coordinator->arm(other), TriggerCoordinator::ArmOutcome::Armed);
        // The arming's own writes, and the writer's connection, first.
        EXPECT_EQ(postNow(0), 200);
        settle();
    }

    int postNow(int n)
    {
        const int status = post(n).status;
        clock.advance(1);
        webhookScheduler.advance(1);
        return status;
    }
    // Every run started has ended and been stored.
    void settle()
    {
        ASSERT_TRUE(processEventsUntil([&] { return registry.activeRuns().isEmpty(); }));
    }
    // The request numbers of a flow's stored runs, sorted; -1 for a run that
    // is not completed where `completed` asks for that.
    QList<int> storedRequests(const QUuid& flowID, const QUuid& trigger, bool completed = true)
    {
        QList<int> requests;
        for (const ExecutionRunSummary& row : storedRuns(flowID)) {
            const ExecutionRun run = ExecutionStore::makeRun(row);
            const auto output = run.nodeResults.value(trigger).outputPayload;
            const auto n = output ? output->valueAtPath(QStringLiteral("body.n")) : std::nullopt;
            requests << (n && n->doubleValue() && (!completed || row.status == u"completed") ? int(*n->doubleValue())
                                                                                             : -1);
        }
        std::sort(requests.begin(), requests.end());
        return requests;
    }
    // Runs wait before their final save until let go: the disk's fault is
    // then met by the event records alone.
    void holdRuns()
    {
        gate.close();
        blockRuns = true;
    }
    void letRunsGo()
    {
        blockRuns = false;
        gate.open();
        settle();
    }

    std::shared_ptr<Workflow> other;
    QUuid otherHook;
};

}  // namespace

// When the run cannot be stored (the disk fails the write), the request is
// answered 503 with Retry-After and starts nothing, and the coordinator says
// runs are not being stored until one is again.
TEST_F(SharedPathWebhookTest, ARequestWhoseRunCannotBeStoredIsAnswered503)
{
    int told = 0;
    QObject::connect(coordinator.get(), &TriggerCoordinator::runRecordingProblemChanged, [&] { ++told; });
    vfs.failAt(FaultyVfs::Call::write, 1);
    const Reply refused = post(1);
    EXPECT_TRUE(vfs.faulted());
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(refused.head.contains("\r\nRetry-After: 5")) << refused.raw.toStdString();
    ASSERT_TRUE(coordinator->runRecordingProblem());
    EXPECT_EQ(told, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(registry.activeRuns().isEmpty()) << "nothing runs for a refused request";

    vfs.disarm();
    clock.advance(1);
    webhookScheduler.advance(1);
    ASSERT_EQ(post(2).status, 200);
    EXPECT_FALSE(coordinator->runRecordingProblem());
    EXPECT_EQ(told, 2);
    settle();
    EXPECT_EQ(storedRequests(flow->id(), hook), (QList<int>{0, 2}));
    EXPECT_EQ(storedRequests(other->id(), otherHook), (QList<int>{0, 2}));
}

// The runs of the two registrations a request reaches are stored together:
// wherever the disk fails in that write, either both are stored and run
// (200) or neither is (503), so the client's retry never runs one twice.
TEST_F(SharedPathWebhookTest, TwoRegistrationsOnOnePathAreStoredBothOrNeither)
{
    holdRuns();
    QList<int> answered200{0};
    for (int k = 1; k <= 12; ++k) {
        vfs.failAt(FaultyVfs::Call::write, k);
        const int status = postNow(k);
        const bool faulted = vfs.faulted();
        vfs.disarm();
        EXPECT_EQ(status, faulted ? 503 : 200) << "write " << k;
        if (status == 200)
            answered200 << k;
        EXPECT_EQ(storedRequests(flow->id(), hook, false), answered200) << "write " << k;
        EXPECT_EQ(storedRequests(other->id(), otherHook, false), answered200) << "write " << k;
    }
    EXPECT_LT(answered200.size(), 13) << "some write failed";
    letRunsGo();
    EXPECT_EQ(storedRequests(flow->id(), hook), answered200);
    EXPECT_EQ(storedRequests(other->id(), otherHook), answered200);
}

// Whatever happens in between (requests held at the writer while more come,
// writes and syncs that fail), every request answered 200 becomes one
// completed run of each flow on its path, and one answered 503 none.
TEST_F(SharedPathWebhookTest, EveryAnswerMatchesWhatWasStoredWhateverHappens)
{
    const unsigned seed = qEnvironmentVariableIsSet("FERROWISPS_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("FERROWISPS_SEED"))
                              : 0x5eed93u;
    SCOPED_TRACE("FERROWISPS_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    QList<int> answered200{0};
    int n = 0;
    for (int step = 0; step < 24; ++step) {
        // Up to three requests wait at the held writer, then the disk may
        // fail one write or sync of what follows.
        const int waiting = std::uniform_int_distribution<int>(1, 3)(random);
        holdRuns();
        std::optional<WriterHold> hold;
        hold.emplace(coordinator->eventRecords());
        std::vector<std::pair<int, std::unique_ptr<RawClient>>> clients;
        for (int i = 0; i < waiting; ++i) {
            clients.emplace_back(++n, std::make_unique<RawClient>(port));
            clients.back().second->send(postBytes(n));
            ASSERT_TRUE(processEventsUntil([&] { return coordinator->eventRecords().pendingWrites() == i + 1; }));
            webhookScheduler.advance(0.2);
        }
        const int fault = std::uniform_int_distribution<int>(0, 9)(random);
        if (fault >= 7)
            vfs.failAt(FaultyVfs::Call::sync, fault - 6);
        else if (fault >= 3)
            vfs.failAt(FaultyVfs::Call::write, std::uniform_int_distribution<int>(1, 8)(random));
        hold.reset();
        for (auto& [request, client] : clients) {
            const QByteArray reply = client->readUntilClosed();
            ASSERT_TRUE(reply.startsWith("HTTP/1.1 200 ") || reply.startsWith("HTTP/1.1 503 "))
                << request << ": " << reply.toStdString();
            if (reply.startsWith("HTTP/1.1 200 "))
                answered200 << request;
        }
        vfs.disarm();
        webhookScheduler.advance(1);
        letRunsGo();
    }
    EXPECT_EQ(storedRequests(flow->id(), hook), answered200);
    EXPECT_EQ(storedRequests(other->id(), otherHook), answered200);
}
