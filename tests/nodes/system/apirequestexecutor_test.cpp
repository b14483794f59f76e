#include "nodes/system/apirequestexecutor.h"

#include "engine/executionerror.h"
#include "nodes/system/systemactionsupport.h"
#include "nodes/system/systemtestsupport.h"
#include "platform/httpclient.h"
#include "support/loopbackhttpserver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Reply = LoopbackHttpServer::Reply;
using Request = LoopbackHttpServer::Request;

namespace {

class APIRequestTest : public ::testing::Test {
protected:
    Payload send(AnyCodable::Map config, const Payload& input = {})
    {
        if (!config.contains("url"))
            config.insert("url", QString::fromUtf8(server.url("/api")));
        const NodeOutput output = executor.execute(systemNode("action.api_request", config), input, *run.context);
        return *output.as<Payload>();
    }
    ExecutionError failure(const AnyCodable::Map& config, const Payload& input = {})
    {
        try {
            send(config, input);
        } catch (const ExecutionError& error) {
            return error;
        }
        ADD_FAILURE() << "no error";
        return ExecutionError::cancelled();
    }
    Request last() const { return server.requests().back(); }

    LoopbackHttpServer server;
    TestRunContext run;
    APIRequestExecutor executor { std::make_shared<HttpClient>() };
};

} // namespace

TEST_F(APIRequestTest, MethodsBodiesAndContentType)
{
    const Payload input { { "name", PayloadValue::string("Ann") } };
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QByteArray method;
        QByteArray body;
        QByteArray contentType;
    };
    const Case cases[] = {
        { "POST fills the body and adds JSON", { { "method", "POST" }, { "body", "{\"n\":\"{{name}}\"}" } }, "POST", "{\"n\":\"Ann\"}", "application/json" },
        { "a typed Content-Type stays", { { "method", "PUT" }, { "body", "n={{name}}" }, { "headers", AnyCodable::Map { { "Content-Type", "text/plain" } } } }, "PUT", "n=Ann", "text/plain" },
        { "GET never sends a body", { { "method", "GET" }, { "body", "ignored" } }, "GET", "", "" },
        { "no method is GET", { { "body", "ignored" } }, "GET", "", "" },
        { "get in lower case is not GET", { { "method", "get" }, { "body", "sent" } }, "get", "sent", "application/json" },
        { "an empty body is not sent", { { "method", "DELETE" }, { "body", "{{missing}}" } }, "DELETE", "", "" },
        { "PATCH", { { "method", "PATCH" }, { "body", "[1]" } }, "PATCH", "[1]", "application/json" },
    };
    for (const Case& c : cases) {
        send(c.config, input);
        const Request request = last();
        EXPECT_EQ(request.method, c.method) << c.name;
        EXPECT_EQ(request.body, c.body) << c.name;
        EXPECT_EQ(request.header("Content-Type"), c.contentType) << c.name;
    }
}

TEST_F(APIRequestTest, EachKindOfAuthentication)
{
    const Payload input { { "user", PayloadValue::string("ann") }, { "secret", PayloadValue::string("p:w") } };
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QByteArray header;
        QByteArray value;
        QByteArray target;
    };
    const Case cases[] = {
        { "basic", { { "authType", "basic" }, { "authUsername", "{{user}}" }, { "authPassword", "{{secret}}" } }, "Authorization", "Basic " + QByteArray("ann:p:w").toBase64(), "/api" },
        { "basic, both empty", { { "authType", "basic" } }, "Authorization", "Basic " + QByteArray(":").toBase64(), "/api" },
        { "bearer", { { "authType", "bearer" }, { "authBearerToken", "{{secret}}" } }, "Authorization", "Bearer p:w", "/api" },
        { "bearer, empty token", { { "authType", "bearer" } }, "Authorization", "Bearer", "/api" },
        { "key in a header", { { "authType", "api_key" }, { "authApiKeyName", "X-Key" }, { "authApiKeyValue", "{{secret}}" } }, "X-Key", "p:w", "/api" },
        { "key in the query, encoded", { { "authType", "api_key" }, { "authApiKeyIn", "query" }, { "authApiKeyName", "api key" }, { "authApiKeyValue", "{{secret}}&x=1" } }, "", "", "/api?api%20key=p%3Aw%26x%3D1" },
        { "key after an existing query", { { "url", "URL?a=1" }, { "authType", "api_key" }, { "authApiKeyIn", "query" }, { "authApiKeyName", "k" }, { "authApiKeyValue", "v" } }, "", "", "/api?a=1&k=v" },
        { "key in the query without a value", { { "authType", "api_key" }, { "authApiKeyIn", "query" }, { "authApiKeyName", "k" } }, "", "", "/api" },
        { "a headers entry replaces the auth header", { { "authType", "bearer" }, { "authBearerToken", "t" }, { "headers", AnyCodable::Map { { "authorization", "Token {{user}}" } } } }, "Authorization", "Token ann", "/api" },
        { "unknown auth type", { { "authType", "magic" }, { "authBearerToken", "t" } }, "Authorization", "", "/api" },
    };
    for (Case c : cases) {
        if (c.config.value("url").stringValue() == QStringLiteral("URL?a=1"))
            c.config.insert("url", QString::fromUtf8(server.url("/api?a=1")));
        send(c.config, input);
        const Request request = last();
        if (!c.header.isEmpty()) {
            EXPECT_EQ(request.header(c.header), c.value) << c.name;
        }
        EXPECT_EQ(request.target, c.target) << c.name;
    }
}

TEST_F(APIRequestTest, PlaceholdersInTheQueryCannotAddParameters)
{
    const Payload input { { "q", PayloadValue::string("a b&admin=1#x") }, { "path", PayloadValue::string("v1/items") } };
    send({ { "url", QString::fromUtf8(server.url("/{{path}}?q={{q}}&lit=x")) } }, input);
    EXPECT_EQ(last().target, "/v1/items?q=a%20b%26admin%3D1%23x&lit=x");
}

TEST_F(APIRequestTest, FillURLEncodesOnlyAfterTheQueryMark)
{
    const Payload input { { "h", PayloadValue::string("example.org/x?y") }, { "v", PayloadValue::string("1/2") } };
    EXPECT_EQ(APIRequestExecutor::fillURL("https://{{h}}", input), "https://example.org/x?y");
    EXPECT_EQ(APIRequestExecutor::fillURL("https://a/{{v}}?k={{v}}", input), "https://a/1/2?k=1%2F2");
    EXPECT_EQ(APIRequestExecutor::fillURL("https://a/{{ a?b }}?k={{v}}", input), "https://a/?k=1%2F2");
}

TEST_F(APIRequestTest, HeadersAreFilledAndLineBreaksRefusedBeforeSending)
{
    const Payload input { { "id", PayloadValue::string("42") }, { "evil", PayloadValue::string("x\r\nX-Admin: 1") } };
    send({ { "headers", AnyCodable::Map { { "X-Id", "{{id}}" }, { "X-N", 42 }, { "X-D", 1.5 }, { "X-B", true }, { "{{id}}", "literal name" }, { "", "skipped" } } } }, input);
    const Request request = last();
    EXPECT_EQ(request.header("X-Id"), "42");
    EXPECT_EQ(request.header("X-N"), "42");
    EXPECT_EQ(request.header("X-D"), "1.5");
    EXPECT_EQ(request.header("X-B"), "true");
    EXPECT_EQ(request.header("{{id}}"), "literal name");

    const int before = server.requestCount();
    for (const AnyCodable::Map& config : {
             AnyCodable::Map { { "headers", AnyCodable::Map { { "X-Evil", "{{evil}}" } } } },
             AnyCodable::Map { { "authType", "api_key" }, { "authApiKeyName", "X-Key" }, { "authApiKeyValue", "{{evil}}" } },
             AnyCodable::Map { { "headers", AnyCodable::Map { { "X-Nul", QStringLiteral("a") + QChar(0) } } } },
         }) {
        const ExecutionError error = failure(config, input);
        EXPECT_EQ(error.errorCase(), ExecutionError::Case::ApiError);
        EXPECT_TRUE(error.message().startsWith("Invalid header: X-")) << error.message().toStdString();
    }
    EXPECT_EQ(server.requestCount(), before);
}

TEST_F(APIRequestTest, RepliesBecomeTheOutputKeys)
{
    struct Case {
        Reply reply;
        PayloadValue response;
    };
    const Case cases[] = {
        { Reply::json("{\"ok\":true}"), PayloadValue::json({ { "ok", PayloadValue::boolean(true) } }) },
        { Reply::json("[1,2]"), PayloadValue::array({ PayloadValue::number(1), PayloadValue::number(2) }) },
        { Reply::text(200, "```json\n{\"a\":1}\n```"), PayloadValue::json({ { "a", PayloadValue::number(1) } }) },
        { Reply::text(200, "  plain text \n"), PayloadValue::string("  plain text \n") },
        { Reply::text(204, ""), PayloadValue::string("") },
        { Reply::text(302, "moved"), PayloadValue::string("moved") },
        { Reply::text(200, "\xff\xfe"), PayloadValue::string("") },
    };
    for (const Case& c : cases) {
        server.setHandler([&c](const Request&) { return c.reply; });
        const Payload output = send({ { "headers", AnyCodable::Map {} } }, { { "in", PayloadValue::string("x") } });
        EXPECT_EQ(output.data.value("response"), c.response);
        EXPECT_EQ(output.data.value("responseBody"), c.response);
        EXPECT_EQ(output.data.value("status"), PayloadValue::number(c.reply.status));
        EXPECT_EQ(output.data.value("statusCode"), PayloadValue::number(c.reply.status));
        EXPECT_FALSE(output.data.contains("in"));
    }
    server.setHandler([](const Request&) {
        Reply reply = Reply::text(200, "x");
        reply.headers.append(qMakePair(QByteArray("X-Multi"), QByteArray("a")));
        reply.headers.append(qMakePair(QByteArray("X-Multi"), QByteArray("b")));
        return reply;
    });
    const PayloadValue headers = send({}).data.value("responseHeaders");
    EXPECT_EQ(headers.jsonData().value("Content-Type"), PayloadValue::string("text/plain"));
    EXPECT_EQ(headers.jsonData().value("X-Multi"), PayloadValue::string("a, b"));
}

TEST_F(APIRequestTest, AnErrorStatusFailsTheNodeWithItsBody)
{
    server.setHandler([](const Request&) { return Reply::text(404, "missing"); });
    EXPECT_EQ(failure({}).errorDescription(), "API error (404): missing");
    EXPECT_EQ(server.requestCount(), 1) << "an error status is not retried";
    server.setHandler([](const Request&) { return Reply::json("{\"error\":\"down\"}", 503); });
    EXPECT_EQ(failure({}).errorDescription(), "API error (503): {\"error\":\"down\"}");
}

TEST_F(APIRequestTest, UnusableURLsAndSchemesAreRefusedBeforeSending)
{
    const Payload input { { "u", PayloadValue::string("file:///etc/passwd") } };
    for (const QString& url : { QString(), QStringLiteral("not a url"), QStringLiteral("{{u}}"), QStringLiteral("ftp://127.0.0.1/x"),
                                QStringLiteral("gopher://127.0.0.1:70/"), QStringLiteral("http://") }) {
        const ExecutionError error = failure({ { "url", url } }, input);
        EXPECT_EQ(error.errorCase(), ExecutionError::Case::ApiError) << url.toStdString();
        EXPECT_EQ(error.statusCode(), 0);
        EXPECT_TRUE(error.message().startsWith("Invalid URL: ")) << error.message().toStdString();
    }
    EXPECT_EQ(failure({ { "url", "{{u}}" } }, input).message(), "Invalid URL: file:///etc/passwd");
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(APIRequestTest, ADroppedConnectionIsRetriedTwiceOnTheRunsClock)
{
    for (int drops = 1; drops <= 3; ++drops) {
        // A server of its own each time, so no connection is reused: curl
        // quietly resends once on a reused connection that turns out dead.
        std::atomic<int> seen = 0;
        LoopbackHttpServer flaky([&seen, drops](const Request&) {
            return ++seen <= drops ? Reply::dropped() : Reply::text(200, "made it");
        });
        const int sleepsBefore = run.clock.totalSleeps();
        std::optional<Payload> output;
        std::optional<QString> error;
        std::thread worker([&] {
            try {
                output = send({ { "url", QString::fromUtf8(flaky.url("/api")) } });
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
        });
        QList<qint64> waits;
        for (int retry = 0; retry < std::min(drops, 2); ++retry) {
            const QDateTime before = run.clock.now();
            ASSERT_TRUE(run.clock.advanceToNextDeadline());
            waits.append(before.msecsTo(run.clock.now()));
        }
        worker.join();
        EXPECT_EQ(run.clock.totalSleeps() - sleepsBefore, std::min(drops, 2));
        EXPECT_EQ(waits, (QList<qint64> { 500, 1000 }.mid(0, std::min(drops, 2))));
        if (drops < 3) {
            ASSERT_TRUE(output.has_value()) << drops;
            EXPECT_EQ(output->data.value("response"), PayloadValue::string("made it"));
            EXPECT_EQ(seen, drops + 1);
        } else {
            ASSERT_TRUE(error.has_value());
            EXPECT_TRUE(error->startsWith("Connection lost")) << error->toStdString();
            EXPECT_EQ(seen, 3) << "three sends in all";
        }
    }
}

// A first request leaves a kept-alive connection; the server then closes
// every connection without replying. Each try is one send: three in all, with
// both waits between them.
TEST_F(APIRequestTest, AConnectionClosedAfterReuseIsNeverResentSilently)
{
    std::atomic<int> seen = 0;
    server.setHandler([&seen](const Request&) { return ++seen == 1 ? Reply::text(200, "warm") : Reply::dropped(); });
    ASSERT_EQ(send({ { "method", "POST" }, { "body", "{\"n\":1}" } }).data.value("response"), PayloadValue::string("warm"));
    std::optional<QString> error;
    std::thread worker([&] {
        try {
            send({ { "method", "POST" }, { "body", "{\"n\":2}" } });
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
    });
    QList<qint64> waits;
    for (int retry = 0; retry < 2; ++retry) {
        const QDateTime before = run.clock.now();
        ASSERT_TRUE(run.clock.advanceToNextDeadline());
        waits.append(before.msecsTo(run.clock.now()));
    }
    worker.join();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->startsWith("Connection lost")) << error->toStdString();
    EXPECT_EQ(seen - 1, 3) << "sends of the second request";
    EXPECT_EQ(waits, (QList<qint64> { 500, 1000 }));
}

TEST_F(APIRequestTest, CancellingDuringARetryWaitEndsAsCancelled)
{
    server.setHandler([](const Request&) { return Reply::dropped(); });
    std::optional<ExecutionError> error;
    std::thread worker([&] {
        try {
            send({});
        } catch (const ExecutionError& e) {
            error = e;
        }
    });
    ASSERT_TRUE(run.clock.waitForSleepers(1));
    run.cancel();
    worker.join();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorCase(), ExecutionError::Case::Cancelled);
}

TEST_F(APIRequestTest, CredentialsDoNotFollowARedirectToAnotherHost)
{
    LoopbackHttpServer other([](const Request&) { return Reply::text(200, "elsewhere"); });
    server.setHandler([&other](const Request&) {
        return Reply { 302, { { "Location", other.url("/landing") } }, {}, false };
    });
    const Payload output = send({ { "authType", "api_key" }, { "authApiKeyName", "X-Key" }, { "authApiKeyValue", "k" },
                                  { "headers", AnyCodable::Map { { "Authorization", "Bearer t" }, { "X-Other", "kept" } } } });
    EXPECT_EQ(output.data.value("response"), PayloadValue::string("elsewhere"));
    EXPECT_EQ(server.requests().back().header("X-Key"), "k");
    const Request landed = other.requests().at(0);
    EXPECT_FALSE(landed.hasHeader("X-Key"));
    EXPECT_FALSE(landed.hasHeader("Authorization"));
    EXPECT_EQ(landed.header("X-Other"), "kept");
}
