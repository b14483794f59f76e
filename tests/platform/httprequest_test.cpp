#include "platform/httprequest.h"
#include "platform/loopbackhttp.h"

#include <gtest/gtest.h>

namespace {

QByteArray crlf(const char* text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

}  // namespace

TEST(HTTPRequestParse, RequestLineAndHeaders)
{
    struct Case {
        const char* bytes;
        bool parses;
        const char* method;
        const char* path;
    };
    const Case cases[] = {
        {"GET /hooks/a?x=1 HTTP/1.1\n\n", true, "GET", "/hooks/a"},
        {"post   /x\n\n", true, "POST", "/x"},
        {"GET\n\n", false, "", ""},
        {"GET ?only=query HTTP/1.1\n\n", true, "GET", ""},
        {"GET / HTTP/1.1\nHost: x", false, "", ""},  // no blank line
    };
    for (const Case& c : cases) {
        const auto request = HTTPRequest::parse(crlf(c.bytes));
        ASSERT_EQ(request.has_value(), c.parses) << c.bytes;
        if (request) {
            EXPECT_EQ(request->method, QString::fromLatin1(c.method)) << c.bytes;
            EXPECT_EQ(request->path, QString::fromLatin1(c.path)) << c.bytes;
        }
    }

    const auto request = HTTPRequest::parse(crlf("GET / HTTP/1.1\nHost: 127.0.0.1:9274\n  X-Name  :  a: b  \n"
                                                 "Empty:\nNo colon here\nDup: 1\ndup: 2\n\n"));
    ASSERT_TRUE(request);
    EXPECT_EQ(request->headers.value(QStringLiteral("host")), QStringLiteral("127.0.0.1:9274"));
    EXPECT_EQ(request->headers.value(QStringLiteral("x-name")), QStringLiteral("a: b"));
    EXPECT_FALSE(request->headers.contains(QStringLiteral("empty")));
    EXPECT_EQ(request->headers.value(QStringLiteral("dup")), QStringLiteral("2"));
    EXPECT_EQ(request->headers.size(), 3);
    EXPECT_FALSE(request->body);

    // A lone LF does not end a line.
    const auto folded = HTTPRequest::parse("GET / HTTP/1.1\r\nA: 1\nB: 2\r\n\r\n");
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->headers.value(QStringLiteral("a")), QStringLiteral("1\nB: 2"));

    EXPECT_FALSE(HTTPRequest::parse("GET /\xff HTTP/1.1\r\n\r\n")) << "a header block that is not UTF-8";
}

TEST(HTTPRequestParse, BodyIsCutAtTheDeclaredLength)
{
    const auto one = HTTPRequest::parse("POST / HTTP/1.1\r\nContent-Length: 1\r\n\r\nx");
    ASSERT_TRUE(one && one->body);
    EXPECT_EQ(*one->body, QByteArray("x"));

    const auto binary = HTTPRequest::parse("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n\xff\xfe");
    ASSERT_TRUE(binary && binary->body);
    EXPECT_EQ(binary->body->size(), 2);
    EXPECT_TRUE(binary->bodyString.isEmpty());

    const auto piggyback
        = HTTPRequest::parse("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET /other HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(piggyback);
    EXPECT_EQ(piggyback->bodyString, QStringLiteral("{}")) << "bytes behind the declared body are not the body";

    const auto shortBody = HTTPRequest::parse("POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcd");
    ASSERT_TRUE(shortBody);
    EXPECT_EQ(shortBody->bodyString, QStringLiteral("abcd"));
}

TEST(HTTPRequestReaderAssess, FramingTable)
{
    using Outcome = HttpRequestReader::Outcome;
    struct Case {
        QByteArray bytes;
        std::optional<Outcome> outcome;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: a", std::nullopt},
        {"GET / HTTP/1.1\r\n\r\n", Outcome::Complete},
        {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\nabcd", std::nullopt},
        {"POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\nabcd", Outcome::Complete},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nabcd", Outcome::Complete},
        {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", Outcome::BadLength},
        {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", Outcome::Complete},  // no value: no header line
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Outcome::BadLength},
        {"POST / HTTP/1.1\r\nContent-Length: +1\r\n\r\nx", Outcome::BadLength},
        {"POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxx", Outcome::BadLength},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nxx", Outcome::Complete},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", Outcome::BadLength},
        {"POST / HTTP/1.1\r\n\r\nbody without a length", Outcome::BadLength},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", Outcome::BadLength},
        {"POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", Outcome::TooLarge},
        {QByteArray(1'048'577, 'a'), Outcome::TooLarge},
        {QByteArray(1'048'576, 'a'), std::nullopt},
        {"GET /\xff HTTP/1.1\r\n\r\n", Outcome::Complete},  // handed on; the parser refuses it
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpRequestReader::assess(c.bytes), c.outcome) << c.bytes.left(80).toStdString();

    // The reader's running assessor gives the same verdict at every length,
    // whether the bytes come one at a time or in uneven pieces (a terminator
    // split across two pieces included).
    for (const Case& c : cases) {
        if (c.bytes.size() > 4096)
            continue;
        for (const qsizetype step : {qsizetype(1), qsizetype(3), qsizetype(7)}) {
            HttpRequestReader::Assessor assessor;
            for (qsizetype end = std::min(step, c.bytes.size());; end = std::min(end + step, c.bytes.size())) {
                const QByteArray prefix = c.bytes.left(end);
                const auto verdict = assessor.update(prefix);
                ASSERT_EQ(verdict, HttpRequestReader::assess(prefix))
                    << "step " << step << " at " << end << ": " << c.bytes.left(80).toStdString();
                if (verdict || end == c.bytes.size())
                    break;
            }
        }
    }
}

TEST(HTTPRequestReaderAssess, HeadOnlyLimitTable)
{
    // A reader that ends at the header block, which must end (blank line
    // included) within the limit; what follows it is not read.
    using Outcome = HttpRequestReader::Outcome;
    const HttpRequestReader::Limits limits{64, true};
    const QByteArray head = "GET / HTTP/1.1\r\nX: ";
    struct Case {
        QByteArray bytes;
        std::optional<Outcome> outcome;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n", std::nullopt},
        {"GET / HTTP/1.1\r\n\r\nbody without a length", Outcome::Complete},
        {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", Outcome::Complete},
        {head + QByteArray(64 - head.size() - 4, 'a') + "\r\n\r\n", Outcome::Complete},
        {head + QByteArray(64 - head.size() - 3, 'a') + "\r\n\r\n", Outcome::TooLarge},
        {QByteArray(63, 'a'), std::nullopt},
        {QByteArray(64, 'a'), Outcome::TooLarge},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HttpRequestReader::assess(c.bytes, limits), c.outcome) << c.bytes.toStdString();
        HttpRequestReader::Assessor assessor(limits);
        std::optional<Outcome> verdict;
        for (qsizetype end = 1; !verdict && end <= c.bytes.size(); ++end)
            verdict = assessor.update(c.bytes.left(end));
        EXPECT_EQ(verdict, c.outcome) << "a byte at a time: " << c.bytes.toStdString();
    }
}

TEST(HTTPReasonPhrase, KnownAndOtherCodes)
{
    EXPECT_EQ(reasonPhrase(200), QStringLiteral("OK"));
    EXPECT_EQ(reasonPhrase(413), QStringLiteral("Payload Too Large"));
    EXPECT_EQ(reasonPhrase(429), QStringLiteral("Too Many Requests"));
    EXPECT_EQ(reasonPhrase(302), QStringLiteral("Error"));
    EXPECT_EQ(reasonPhrase(503), QStringLiteral("Error"));
}

TEST(HTTPResponse, WholeReplyAndSecretComparison)
{
    EXPECT_EQ(httpResponse("404 Not Found", "text/plain", "Not found"),
              QByteArray("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n"
                         "Connection: close\r\n\r\nNot found"));
    EXPECT_EQ(httpResponse("202 Accepted", "application/json", {}),
              QByteArray("HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
                         "Connection: close\r\n\r\n"));

    EXPECT_TRUE(constantTimeEquals({}, {}));
    EXPECT_TRUE(constantTimeEquals("Bearer abc", "Bearer abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "ab"));
    EXPECT_FALSE(constantTimeEquals("ab", "abc"));
    EXPECT_FALSE(constantTimeEquals("abd", "abc"));
    EXPECT_FALSE(constantTimeEquals(QByteArray("a\0", 2), "a")) << "a trailing zero byte is a difference";
}
