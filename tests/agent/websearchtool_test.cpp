#include "agent/websearchtool.h"
#include "platform/httpclient.h"
#include "support/loopbackhttpserver.h"
#include "support/manualclock.h"
#include "support/runtool.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Reply = LoopbackHttpServer::Reply;

QByteArray resultBlock(const QByteArray& href, const QByteArray& title, const QByteArray& snippet)
{
    QByteArray block = "<div class=\"result\"><h2><a rel=\"nofollow\" class=\"result__a\" href=\"" + href + "\">" + title
        + "</a></h2>";
    if (!snippet.isNull())
        block += "<a class=\"result__snippet\" href=\"" + href + "\">" + snippet + "</a>";
    return block + "</div>\n";
}

struct SearchFixture {
    LoopbackHttpServer service;
    ManualClock clock;
    WebSearchTool tool;

    SearchFixture() : tool(access(), QStringLiteral("http://search.test:%1").arg(service.port()), clock) { }

    WebToolAccess access() const
    {
        WebToolAccess access;
        access.client = std::make_shared<HttpClient>(HttpClient::Options { .keepCookies = true });
        const int port = service.port();
        access.isPublicAddress = [port](const QString& address, quint16 connected) {
            return address == QLatin1String("127.0.0.1") && connected == port;
        };
        access.resolveOverrides = { "search.test:" + QByteArray::number(port) + ":127.0.0.1" };
        return access;
    }
};

} // namespace

TEST(WebSearchTool, ParsesResultsPairsSnippetsByPositionAndUnwrapsLinks)
{
    QByteArray page;
    page += resultBlock("//duckduckgo.com/l/?uddg=https%3A%2F%2Fexample.com%2Fa%3Fx%3D1&amp;rut=abc", "First &amp; <b>best</b>",
                        "The <b>first</b>\nsnippet");
    page += resultBlock("https://b.example/", " <b> </b> ", {});
    page += resultBlock("//c.example/path", "Third", {});
    page += "<a href=\"https://d.example/\" class=\"result__a\">Href first</a>";
    const QList<WebSearchTool::SearchResult> results = WebSearchTool::parseResults(QString::fromUtf8(page), 5);
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0], (WebSearchTool::SearchResult { "First & best", "https://example.com/a?x=1", "The first\nsnippet" }));
    // The skipped second title still held position 1, which has no snippet.
    EXPECT_EQ(results[1], (WebSearchTool::SearchResult { "Third", "https://c.example/path", "" }));

    QByteArray eight;
    for (int i = 0; i < 8; ++i)
        eight += resultBlock("https://r" + QByteArray::number(i) + ".example/", "R" + QByteArray::number(i), "s");
    EXPECT_EQ(WebSearchTool::parseResults(QString::fromUtf8(eight), 5).size(), 5);
    EXPECT_EQ(WebSearchTool::parseResults(QString::fromUtf8(eight), 0).size(), 0);
    EXPECT_EQ(WebSearchTool::parseResults(QString::fromUtf8(eight), -1).size(), 0);
    EXPECT_EQ(WebSearchTool::cleanFragment("a&nbsp;&lt;b&gt; &quot;c&#x27;&#39;&copy;"), "a <b> \"c''&copy;");
}

TEST(WebSearchTool, PostsTheFormAndAnswersWithANumberedList)
{
    SearchFixture f;
    f.service.setHandler([](const LoopbackHttpServer::Request&) {
        return Reply::text(200, resultBlock("https://one.example/", "One", "first") + resultBlock("https://two.example/", "Two", {}),
                           "text/html");
    });
    EXPECT_EQ(runTool(f.tool, { { "query", "a+b&c=d \u00e9" } }),
              QStringLiteral("Found 2 result(s) for \"a+b&c=d \u00e9\":\n\n1. One\n   https://one.example/\n   first\n\n"
                             "2. Two\n   https://two.example/\n\n"));
    const auto requests = f.service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/html/");
    // The query is one form field, whatever it holds.
    EXPECT_EQ(requests[0].body, "q=a%2Bb%26c%3Dd%20%C3%A9");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].header("Referer"), "http://search.test:" + QByteArray::number(f.service.port()) + "/");

    f.service.setHandler([](const LoopbackHttpServer::Request&) { return Reply::text(200, "<html>nothing</html>"); });
    EXPECT_EQ(runTool(f.tool, { { "query", "zz" } }), "No results found for \"zz\"");
    for (const ToolArguments& bad : { ToolArguments {}, ToolArguments { { "query", "" } }, ToolArguments { { "query", 3 } } })
        EXPECT_EQ(runTool(f.tool, bad), "THROWN: Invalid arguments: Missing required parameter: query");
    EXPECT_EQ(f.service.requestCount(), 2);
}

TEST(WebSearchTool, RetriesAfterTwoAndFourSecondsOnTheClock)
{
    SearchFixture f;
    std::atomic<int> answered { 0 };
    std::atomic<int> okFrom { 99 };
    f.service.setHandler([&](const LoopbackHttpServer::Request&) {
        const int attempt = ++answered;
        return attempt >= okFrom ? Reply::text(200, resultBlock("https://x.example/", "X", {})) : Reply::text(403, "slow down");
    });
    const QDateTime start = f.clock.now();

    QString outcome;
    std::thread search([&] { outcome = runTool(f.tool, { { "query", "q" } }); });
    ASSERT_TRUE(f.clock.advanceToNextDeadline());
    EXPECT_EQ(start.msecsTo(f.clock.now()), 2000);
    ASSERT_TRUE(f.clock.advanceToNextDeadline());
    EXPECT_EQ(start.msecsTo(f.clock.now()), 6000);
    search.join();
    EXPECT_EQ(outcome, "THROWN: Tool failed: Search failed after 3 attempts (HTTP 403). DuckDuckGo may be rate-limiting requests.");
    EXPECT_EQ(answered.load(), 3);

    answered = 0;
    okFrom = 2;
    std::thread second([&] { outcome = runTool(f.tool, { { "query", "q" } }); });
    ASSERT_TRUE(f.clock.advanceToNextDeadline());
    second.join();
    EXPECT_EQ(outcome, "Found 1 result(s) for \"q\":\n\n1. X\n   https://x.example/\n\n");
    EXPECT_EQ(f.clock.totalSleeps(), 3);

    // A stop during a wait ends the call at once.
    okFrom = 99;
    std::stop_source stop;
    std::thread third([&] { outcome = runTool(f.tool, { { "query", "q" } }, stop.get_token()); });
    ASSERT_TRUE(f.clock.waitForSleepers(1));
    stop.request_stop();
    third.join();
    EXPECT_EQ(outcome, "THROWN: Execution cancelled");
}

TEST(WebSearchTool, RefusesAServiceThatIsNotPublic)
{
    LoopbackHttpServer local;
    ManualClock clock;
    WebToolAccess access;
    access.client = std::make_shared<HttpClient>();
    const WebSearchTool tool(access, QString::fromUtf8(local.url("")), clock);
    EXPECT_EQ(runTool(tool, { { "query", "q" } }),
              "THROWN: Permission denied: IP `127.0.0.1` is in a blocked range (loopback / private / link-local).");
    EXPECT_EQ(local.requestCount(), 0);
}
