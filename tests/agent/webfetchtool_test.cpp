#include "agent/webfetchtool.h"
#include "platform/httpclient.h"
#include "support/loopbackhttpserver.h"
#include "support/runtool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <thread>

namespace {

QString guardOutcome(const QString& url)
{
    try {
        WebFetchTool::validate(url);
        return QStringLiteral("admitted");
    } catch (const AgentToolError& error) {
        return error.errorDescription();
    }
}

} // namespace

TEST(FetchAddressGuard, AdmitsOnlyWebSchemesAndPublicLiterals)
{
    const QString ipRange = QStringLiteral("` is in a blocked range (loopback / private / link-local).");
    const QString v6Range = QStringLiteral("` is in a blocked range (loopback / link-local / ULA).");
    const QString alias = QStringLiteral("` is a loopback alias and cannot be fetched.");
    struct Case {
        const char* url;
        QString expected;
    };
    const Case cases[] = {
        { "HTTP://example.com/a", "admitted" },
        { "hTTpS://example.com", "admitted" },
        { "ftp://example.com/x", "Permission denied: Scheme `ftp` is not allowed; only http/https can be fetched." },
        { "example.com/path", "Permission denied: Scheme `` is not allowed; only http/https can be fetched." },
        { "http:///path", "Invalid arguments: URL has no host: http:///path" },
        { "http://exa mple.com/", "Invalid arguments: Invalid URL: http://exa mple.com/" },
        { "http://LOCALHOST./x", "Permission denied: Host `LOCALHOST." + alias },
        { "http://ip6-localhost/", "Permission denied: Host `ip6-localhost" + alias },
        { "http://ip6-loopback:8080/", "Permission denied: Host `ip6-loopback" + alias },
        { "http://api.localhost/", "Permission denied: Host `api.localhost" + alias },
        { "http://localhost.example.com/", "admitted" },
        { "http://127.1/", "Permission denied: IP `127.1" + ipRange },
        { "http://2130706433/", "Permission denied: IP `2130706433" + ipRange },
        { "http://0x7f.1/", "Permission denied: IP `0x7f.1" + ipRange },
        { "http://0177.0.0.1/", "Permission denied: IP `0177.0.0.1" + ipRange },
        { "http://10.0.0.1./", "Permission denied: IP `10.0.0.1." + ipRange },
        { "http://user@192.168.0.4:81/", "Permission denied: IP `192.168.0.4" + ipRange },
        { "http://172.15.0.1/", "admitted" },
        { "http://172.32.0.1/", "admitted" },
        { "http://172.16.0.1/", "Permission denied: IP `172.16.0.1" + ipRange },
        { "http://172.31.255.255/", "Permission denied: IP `172.31.255.255" + ipRange },
        { "http://169.254.169.254/", "Permission denied: IP `169.254.169.254" + ipRange },
        { "http://0.0.0.0/", "Permission denied: IP `0.0.0.0" + ipRange },
        { "http://192.0.2.1/", "admitted" },
        { "http://100.64.0.1/", "admitted" },
        { "http://[::1]/", "Permission denied: IPv6 `[::1]" + v6Range },
        { "http://[::]:80/", "Permission denied: IPv6 `[::]" + v6Range },
        { "http://[fe80::1]/", "Permission denied: IPv6 `[fe80::1]" + v6Range },
        { "http://[febf::1]/", "Permission denied: IPv6 `[febf::1]" + v6Range },
        { "http://[fd12::1]/", "Permission denied: IPv6 `[fd12::1]" + v6Range },
        { "http://[::ffff:192.168.1.1]/", "Permission denied: IPv6 `[::ffff:192.168.1.1]" + v6Range },
        { "http://[fec0::1]/", "admitted" },
        { "http://[2001:db8::1]/", "admitted" },
        { "http://[::ffff:192.0.2.1]/", "admitted" },
        { "http://resolves-to-loopback.example/", "admitted" }, // names are judged by text here
    };
    for (const Case& c : cases)
        EXPECT_EQ(guardOutcome(QString::fromUtf8(c.url)), c.expected) << c.url;

    EXPECT_FALSE(WebFetchTool::isAllowedRedirect("file:///etc/passwd"));
    EXPECT_FALSE(WebFetchTool::isAllowedRedirect("http://10.1.2.3/"));
    EXPECT_FALSE(WebFetchTool::isAllowedRedirect("http:///nohost"));
    EXPECT_TRUE(WebFetchTool::isAllowedRedirect("https://example.org/next"));
    EXPECT_FALSE(WebFetchTool::isBlockedIPv4(QByteArray(3, '\0')));
    EXPECT_FALSE(WebFetchTool::isBlockedIPv6(QByteArray(4, '\0')));
}

TEST(PageTextExtraction, StepsInTheirOrder)
{
    struct Case {
        QString html;
        QString expected;
    };
    const Case cases[] = {
        { "<p>One</p><p>Two</p>", "One\n\nTwo" },
        { "<P>One</P><P>Two</P>", "One\n\nTwo" },
        { "a<br>b<BR>c<br/>d", "a\nbc\nd" },
        { "<h2>Title</h2>Body", "Title\n\nBody" },
        { "<h2>Title</H2>Body", "TitleBody" },
        { "x<script>if (a < b && c > d) { go(); }</script>y", "xy" },
        { "x<SCRIPT>code()</SCRIPT>y", "xcode()y" },
        { "<style>p { color: red }</style><div>A</div><div>B</div>", "A\nB" },
        { "<script>a</script>b<script>c</script>", "b" },
        { "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a b \nc" },
        { "<ul><li>one</li><LI>two</Li></ul>", "one\ntwo" },
        { "&amp;lt;", "<" },
        { "&#38;lt;", "&lt;" },
        { "&#8364; &#x20AC; &#55296; &#99999999999999999999;", "\u20AC &#x20AC; &#55296; &#99999999999999999999;" },
        { "&quot;hi&quot; &#39;a&#x27; &rsquo;b&lsquo; &ldquo;c&rdquo; &mdash;&ndash;&hellip;&copy;",
          "\"hi\" 'a' 'b' \u201Cc\u201D \u2014\u2013\u2026&copy;" },
        { "&lt;b&gt;bold&lt;/b&gt;", "<b>bold</b>" },
        { "3 < 4 and 5 > 2", "3 2" },
        { "a <> b", "a <> b" },
        { "a \t \t b\n\n\n\nc\r\n\r\nd", "a b\n\nc\r\n\r\nd" },
        { "<script>only()</script>", "" },
        { "  \n\t ", "" },
        { "x&nbsp;&nbsp;y", "x y" },
        { "a<br class=\"x\"</p>b", "a\nb" },
        { "<a <p>x</p>", "x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebFetchTool::extractText(c.html), c.expected) << c.html.toStdString();
}

namespace {

// A stand-in web server reached under test names: only its own port counts
// as public, so the real address check refuses every other loopback port.
struct FetchFixture {
    LoopbackHttpServer site;
    LoopbackHttpServer other; // a local service the guard must protect
    WebFetchTool tool;

    FetchFixture() : tool(access()) { }

    WebToolAccess access() const
    {
        WebToolAccess access;
        access.client = std::make_shared<HttpClient>(HttpClient::Options { .keepCookies = true });
        const int port = site.port();
        access.isPublicAddress = [port](const QString& address, quint16 connected) {
            return (address == QLatin1String("127.0.0.1") && connected == port)
                || WebToolAccess::isPublicInternetAddress(address, connected);
        };
        access.resolveOverrides = { "public.test:" + QByteArray::number(site.port()) + ":127.0.0.1",
                                    "sneaky.test:" + QByteArray::number(other.port()) + ":127.0.0.1" };
        return access;
    }
    QString url(const QByteArray& path) const
    {
        return QStringLiteral("http://public.test:%1%2").arg(site.port()).arg(QString::fromUtf8(path));
    }
    QString otherURL() const { return QStringLiteral("http://sneaky.test:%1/secret").arg(other.port()); }
};

using Reply = LoopbackHttpServer::Reply;

} // namespace

TEST(WebFetchTool, ReadsPagesFollowsCheckedRedirectsAndKeepsCookies)
{
    FetchFixture f;
    const QString otherURL = f.otherURL();
    const QString finalURL = f.url("/final");
    f.site.setHandler([&](const LoopbackHttpServer::Request& request) -> Reply {
        const QByteArray target = request.target;
        if (target == "/page")
            return Reply::text(200, "<html><body><h1>Hi</h1><p>caf\xc3\xa9 &amp; more</p></body></html>", "text/html");
        if (target == "/start")
            return Reply { 302, { { "Location", "/final" }, { "Set-Cookie", "session=s1; Path=/" } }, "", false };
        if (target == "/final")
            return Reply::text(200, "cookie:" + request.header("Cookie"));
        if (target == "/to-private")
            return Reply { 302, { { "Location", "http://10.0.0.1/admin" } }, "moved", false };
        if (target == "/to-loopback-name")
            return Reply { 302, { { "Location", otherURL.toUtf8() } }, "", false };
        if (target.startsWith("/loop/"))
            return Reply { 302, { { "Location", "/loop/" + QByteArray::number(target.mid(6).toInt() + 1) } }, "", false };
        if (target == "/latin1")
            return Reply::text(200, "caf\xe9");
        if (target == "/missing")
            return Reply::text(404, "no");
        if (target == "/empty")
            return Reply { 204, {}, "", false };
        if (target == "/long")
            return Reply::text(200, QByteArray(12000, 'x'));
        if (target == "/huge")
            return Reply::text(200, QByteArray(WebFetchTool::kMaxBodyBytes + 1, 'x'));
        return Reply::text(500, "unexpected");
    });

    const QString truncated = QStringLiteral("\n\n[Truncated \u2014 page is 12000 characters]");
    struct Case {
        ToolArguments arguments;
        QString expected;
    };
    const Case cases[] = {
        { { { "url", f.url("/page") } }, QStringLiteral("Hi\n\ncaf\u00e9 & more") },
        { { { "url", f.url("/start") } }, "cookie:session=s1" },
        { { { "url", f.url("/latin1") } }, QStringLiteral("caf\u00e9") },
        { { { "url", f.url("/long") } }, QString(10000, 'x') + truncated },
        { { { "url", f.url("/long") }, { "max_length", "500" } }, QString(10000, 'x') + truncated },
        { { { "url", f.url("/long") }, { "max_length", 500 } }, QString(500, 'x') + truncated },
        { { { "url", f.url("/long") }, { "max_length", 12000 } }, QString(12000, 'x') },
        { { { "url", f.url("/long") }, { "max_length", 0 } }, truncated },
        { { { "url", f.url("/long") }, { "max_length", -5 } }, truncated },
        { { { "url", f.url("/missing") } }, "THROWN: Tool failed: HTTP 404 from " + f.url("/missing") },
        { { { "url", f.url("/empty") } }, "Page at " + f.url("/empty") + " returned no readable text content." },
        { { { "url", f.url("/to-private") } }, "THROWN: Tool failed: HTTP 302 from " + f.url("/to-private") },
        { { { "url", f.url("/loop/0") } }, "THROWN: Tool failed: HTTP 302 from " + f.url("/loop/0") },
        { { { "url", f.url("/huge") } }, "THROWN: Tool failed: Response from " + f.url("/huge") + " is larger than 5 MiB" },
        // The name passes the text guard; the address connected to does not.
        { { { "url", otherURL } },
          "THROWN: Permission denied: IP `127.0.0.1` is in a blocked range (loopback / private / link-local)." },
        { { { "url", f.url("/to-loopback-name") } },
          "THROWN: Permission denied: IP `127.0.0.1` is in a blocked range (loopback / private / link-local)." },
        { {}, "THROWN: Invalid arguments: Missing required parameter: url" },
        { { { "url", "" } }, "THROWN: Invalid arguments: Missing required parameter: url" },
        { { { "url", 42 } }, "THROWN: Invalid arguments: Missing required parameter: url" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(runTool(f.tool, c.arguments), c.expected) << c.arguments.value("url").description().toStdString();

    EXPECT_EQ(f.other.requestCount(), 0);
    int loopRequests = 0;
    for (const auto& request : f.site.requests()) {
        if (request.target.startsWith("/loop/"))
            ++loopRequests;
        if (request.target == "/page") {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.header("User-Agent"),
                      "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko)");
            EXPECT_EQ(request.header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        }
    }
    EXPECT_EQ(loopRequests, 1 + WebFetchTool::kMaxRedirects);
}

TEST(WebFetchTool, CancelAbortsATransferUnderWay)
{
    // Declared before the server, so they outlive its connection threads.
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool release = false;
    FetchFixture f;
    f.site.setHandler([&](const LoopbackHttpServer::Request&) {
        std::unique_lock lock(mutex);
        arrived = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        return Reply::text(200, "late");
    });
    std::stop_source stop;
    QString outcome;
    std::thread fetch([&] { outcome = runTool(f.tool, { { "url", f.url("/slow") } }, stop.get_token()); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return arrived; });
    }
    stop.request_stop();
    fetch.join();
    EXPECT_EQ(outcome, "THROWN: Execution cancelled");
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    changed.notify_all();
}
