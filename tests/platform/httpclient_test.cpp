#include "platform/httpclient.h"

#include "support/loopbackhttpserver.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using Reply = LoopbackHttpServer::Reply;
using Kind = HttpError::Kind;

TEST(HttpClient, SendsMethodHeadersAndBodyAndReadsTheReply)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request& request) {
        Reply reply = Reply::json("{\"got\":\"" + request.body + "\"}", 201);
        reply.headers.append({ "X-Echo", request.header("X-Custom") });
        return reply;
    });
    HttpClient client;
    HttpRequest request;
    request.method = "PATCH";
    request.url = server.url("/items/7?x=1");
    request.headers = { { "X-Custom", "value one" }, { "X-Empty", "" } };
    request.body = QByteArray("abc");
    const auto response = client.send(request);
    ASSERT_TRUE(response.has_value()) << response.error().message.toStdString();
    EXPECT_EQ(response->status, 201);
    EXPECT_EQ(response->body, "{\"got\":\"abc\"}");
    EXPECT_EQ(httpHeaderValue(response->headers, "x-echo"), QByteArray("value one"));
    EXPECT_EQ(httpHeaderValue(response->headers, "content-type"), QByteArray("application/json"));

    const auto seen = server.requests().at(0);
    EXPECT_EQ(seen.method, "PATCH");
    EXPECT_EQ(seen.target, "/items/7?x=1");
    EXPECT_EQ(seen.body, "abc");
    EXPECT_TRUE(seen.hasHeader("X-Empty"));
    // No form type is invented for a body the caller did not type.
    EXPECT_FALSE(seen.hasHeader("Content-Type"));
    EXPECT_FALSE(seen.hasHeader("Expect"));
}

TEST(HttpClient, ReusesTheConnectionForRepeatedRequests)
{
    LoopbackHttpServer server;
    HttpClient client;
    HttpRequest request;
    request.url = server.url();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(client.send(request).has_value());
    EXPECT_EQ(server.requestCount(), 5);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(HttpClient, RefusesWhatCannotGoOnTheWireBeforeSending)
{
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray url;
        HttpHeaders headers;
        Kind kind;
    };
    LoopbackHttpServer server;
    const Case cases[] = {
        { "file scheme", "GET", "file:///etc/passwd", {}, Kind::UnsupportedScheme },
        { "ftp scheme", "GET", "ftp://127.0.0.1/x", {}, Kind::UnsupportedScheme },
        { "no URL", "GET", "", {}, Kind::InvalidRequest },
        { "not a URL", "GET", "::::", {}, Kind::InvalidRequest },
        { "line break in header", "GET", server.url(), { { "X-A", "a\r\nX-B: b" } }, Kind::InvalidRequest },
        { "NUL in header", "GET", server.url(), { { "X-A", QByteArray("a\0b", 3) } }, Kind::InvalidRequest },
        { "blank in header name", "GET", server.url(), { { "X A", "a" } }, Kind::InvalidRequest },
        { "method with a blank", "GET /x HTTP/1.1\r\n", server.url(), {}, Kind::InvalidRequest },
    };
    HttpClient client;
    for (const Case& c : cases) {
        HttpRequest request;
        request.method = c.method;
        request.url = c.url;
        request.headers = c.headers;
        const auto response = client.send(request);
        ASSERT_FALSE(response.has_value()) << c.name;
        EXPECT_EQ(response.error().kind, c.kind) << c.name << ": " << response.error().message.toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(HttpClient, TellsALostConnectionFromOneThatNeverOpened)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return Reply::dropped(); });
    HttpClient client;
    HttpRequest request;
    request.url = server.url();
    const auto lost = client.send(request);
    ASSERT_FALSE(lost.has_value());
    EXPECT_EQ(lost.error().kind, Kind::ConnectionLost) << lost.error().message.toStdString();

    int closedPort = 0;
    {
        LoopbackHttpServer gone;
        closedPort = gone.port();
    }
    request.url = "http://127.0.0.1:" + QByteArray::number(closedPort) + "/";
    const auto refused = client.send(request);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Kind::CannotConnect);
}

TEST(HttpClient, RedirectsKeepCredentialsOnlyOnTheSameOrigin)
{
    LoopbackHttpServer other;
    LoopbackHttpServer server([&other](const LoopbackHttpServer::Request& request) {
        if (request.target == "/same")
            return Reply { 302, { { "Location", "/final" } }, {}, false };
        if (request.target == "/away")
            return Reply { 307, { { "Location", other.url("/there") } }, {}, false };
        if (request.target == "/see-other")
            return Reply { 303, { { "Location", "/final" } }, {}, false };
        if (request.target == "/to-file")
            return Reply { 302, { { "Location", "file:///etc/passwd" } }, {}, false };
        if (request.target == "/loop")
            return Reply { 302, { { "Location", "/loop" } }, {}, false };
        return Reply::text(200, "final");
    });
    HttpClient client;
    HttpRequest request;
    request.headers = { { "Authorization", "Bearer secret" }, { "X-Api-Key", "k" } };
    request.credentialHeaders = { "Authorization", "X-Api-Key" };

    request.url = server.url("/same");
    auto response = client.send(request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->body, "final");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer secret");

    request.url = server.url("/away");
    request.method = "PUT";
    request.body = QByteArray("kept");
    response = client.send(request);
    ASSERT_TRUE(response.has_value());
    const auto there = other.requests().at(0);
    EXPECT_EQ(there.method, "PUT");
    EXPECT_EQ(there.body, "kept");
    EXPECT_FALSE(there.hasHeader("Authorization"));
    EXPECT_FALSE(there.hasHeader("X-Api-Key"));

    request.url = server.url("/see-other");
    request.method = "POST";
    response = client.send(request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_TRUE(server.requests().back().body.isEmpty());

    request.method = "GET";
    request.body.reset();
    request.url = server.url("/to-file");
    response = client.send(request);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::UnsupportedScheme);

    request.url = server.url("/loop");
    request.maxRedirects = 3;
    response = client.send(request);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::TooManyRedirects);

    request.url = server.url("/same");
    request.followRedirects = false;
    response = client.send(request);
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->status, 302);
}

TEST(HttpClient, ABodyOverTheLimitIsRefused)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return Reply::text(200, QByteArray(5000, 'b')); });
    HttpClient client;
    HttpRequest request;
    request.url = server.url();
    request.maxResponseBytes = 4096;
    const auto response = client.send(request);
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::TooLarge);
    request.maxResponseBytes = 5000;
    EXPECT_TRUE(client.send(request).has_value());
}

TEST(HttpClient, AStopRequestAbortsAWaitingTransfer)
{
    std::atomic<bool> arrived = false;
    std::mutex gate;
    gate.lock();
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
        arrived = true;
        std::lock_guard wait(gate); // holds the reply back until the test ends
        return Reply::text(200, "late");
    });
    HttpClient client;
    HttpRequest request;
    request.url = server.url();
    std::stop_source stop;
    std::thread stopper([&] {
        QDeadlineTimer deadline(10000);
        while (!arrived && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        stop.request_stop();
    });
    const auto response = client.send(request, stop.get_token());
    stopper.join();
    gate.unlock();
    ASSERT_FALSE(response.has_value());
    EXPECT_EQ(response.error().kind, Kind::Cancelled);
}

// A client shut down (the application quits) cancels every transfer under
// way, whatever its server does, without their own stops; a later request
// fails the same way and never reaches a server.
TEST(HttpClient, AShutDownCancelsEveryTransferAndRefusesLaterOnes)
{
    std::atomic<int> arrived = 0;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
        ++arrived;
        released.wait_for(std::chrono::seconds(10)); // a server that never answers
        return Reply::text(200, "late");
    });
    HttpClient client;
    HttpRequest request;
    request.url = server.url();
    std::stop_source unused;
    std::optional<std::expected<HttpResponse, HttpError>> responses[2];
    std::thread senders[2];
    for (int i = 0; i < 2; ++i)
        senders[i] = std::thread([&, i] { responses[i] = client.send(request, unused.get_token()); });
    QDeadlineTimer deadline(10000);
    while (arrived < 2 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_EQ(arrived, 2);

    client.shutDown();
    for (std::thread& sender : senders)
        sender.join();
    for (const auto& response : responses) {
        ASSERT_TRUE(response && !response->has_value());
        EXPECT_EQ(response->error().kind, Kind::Cancelled);
    }
    const auto later = client.send(request);
    ASSERT_FALSE(later.has_value());
    EXPECT_EQ(later.error().kind, Kind::Cancelled);
    release.set_value();
    EXPECT_EQ(server.requests().size(), 2u) << "nothing sent after the shut-down";
    EXPECT_FALSE(unused.stop_requested());
}

// The process's quit reaches every client, also those it never saw made (a
// node's, an agent tool's): what is under way fails as Cancelled at once
// without its own stop, nothing later is sent while the quit lasts, and a
// process that goes on afterwards sends again.
TEST(HttpClient, AProcessQuitCancelsTheTransfersOfEveryClient)
{
    std::atomic<int> arrived = 0;
    std::promise<void> release;
    const std::shared_future<void> released = release.get_future().share();
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
        if (request.target == "/silent") {
            ++arrived;
            released.wait_for(std::chrono::seconds(10)); // a server that never answers
        }
        return Reply::text(200, "late");
    });
    HttpClient clients[2];
    HttpRequest silent;
    silent.url = server.url("/silent");
    std::optional<std::expected<HttpResponse, HttpError>> responses[2];
    std::thread senders[2];
    for (int i = 0; i < 2; ++i)
        senders[i] = std::thread([&, i] { responses[i] = clients[i].send(silent); });
    QDeadlineTimer deadline(10000);
    while (arrived < 2 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    ASSERT_EQ(arrived, 2);

    HttpClient::beginProcessQuit();
    for (std::thread& sender : senders)
        sender.join();
    for (const auto& response : responses) {
        ASSERT_TRUE(response && !response->has_value());
        EXPECT_EQ(response->error().kind, Kind::Cancelled);
    }
    HttpRequest plain;
    plain.url = server.url("/plain");
    const auto later = HttpClient().send(plain);
    ASSERT_FALSE(later.has_value()) << "a client made during the quit sends nothing either";
    EXPECT_EQ(later.error().kind, Kind::Cancelled);
    release.set_value();
    EXPECT_EQ(server.requests().size(), 2u);

    HttpClient::endProcessQuit();
    const auto after = clients[0].send(plain);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->status, 200);
}

TEST(HttpClient, QueryComponentsArePercentEncoded)
{
    EXPECT_EQ(percentEncodeQueryComponent(QStringLiteral("a b&c=d/é~._-")), "a%20b%26c%3Dd%2F%C3%A9~._-");
}

// A timeout says how long was waited in plain words, never curl's raw text
// with its byte count.
TEST(HttpClient, ATimeoutSaysTheWaitInPlainWords)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Operation timed out after 501 milliseconds with 0 bytes received", "no answer within 501 ms" },
        { "Connection timed out after 2001 milliseconds", "no answer within 2001 ms" },
        { "Failed to connect to 10.0.0.1 port 80 after 750 ms: Timeout was reached", "no answer within 750 ms" },
        { "Operation too slow. Less than 1 bytes/sec transferred the last 60 seconds", "nothing arrived for 60 s" },
        { "Timeout was reached", "no answer in time" },
        { "", "no answer in time" },
    };
    for (const auto& [curl, expected] : cases)
        EXPECT_EQ(httpTimeoutMessage(QString::fromUtf8(curl)), QString::fromUtf8(expected)) << curl;
}
