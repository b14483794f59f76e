#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// One request read by the loopback HTTP servers (webhooks, MCP, help pages). A plain
// value: the method upper-cased, the path without its query (not
// percent-decoded), the headers by trimmed lower-case name (a later line
// replaces an earlier one), and the body.
struct HTTPRequest {
    QString method;
    QString path;
    QHash<QString, QString> headers;
    std::optional<QByteArray> body;  // absent when nothing follows the blank line
    QString bodyString;              // empty when the body is absent or not UTF-8

    // The request in `bytes`, or nothing when they hold no complete header
    // block, the header block is not UTF-8, or the request line has fewer
    // than two tokens. A body longer than a valid declared Content-Length is
    // cut at that length, so bytes sent behind a request never pass as its
    // body.
    static std::optional<HTTPRequest> parse(const QByteArray& bytes);

    bool operator==(const HTTPRequest&) const = default;
};

// The reason phrase of a status line: "OK", "Bad Request", ... and "Error"
// for any code the servers do not send.
QString reasonPhrase(int statusCode);

// A whole reply of the loopback servers: the status line ("HTTP/1.1 " and
// `status`, e.g. "404 Not Found"), Content-Type, Content-Length,
// "Connection: close" and `headers` (whole lines, each ending in CRLF), a
// blank line, then the body.
QByteArray httpResponse(QByteArrayView status, QByteArrayView contentType, QByteArrayView body,
                        QByteArrayView headers = {});

// Whether two secrets are equal, comparing every byte of the longer one
// whatever the contents, so the time taken does not tell where the first
// difference lies.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b);

namespace LoopbackHttp {

// Requests larger than this are handed on at once and answered 413.
inline constexpr qsizetype maximumRequestBytes = 1'048'576;
// The most bytes taken from the socket at a time.
inline constexpr qsizetype chunkBytes = 65'536;

// The index of the first CR LF CR LF, or -1.
qsizetype headerTerminatorIndex(const QByteArray& bytes);

// How the header block frames the body.
struct BodyFraming {
    enum class Kind {
        None,      // no Content-Length: the request ends with its header block
        Length,    // one valid Content-Length (repeats agree)
        Invalid,   // a Content-Length that is not a plain decimal number, or
                   // several that disagree, or a Transfer-Encoding we cannot read
    };
    Kind kind = Kind::None;
    qint64 length = 0;
    bool operator==(const BodyFraming&) const = default;
};

// Reads the framing from the header block (the bytes before CR LF CR LF,
// as text). Lines split at CR LF only.
BodyFraming bodyFraming(const QString& headerBlock);

// Splits a header line at its first colon that follows a non-empty run of
// characters: the name and the rest. Nothing when the line has no such
// colon or nothing follows it.
std::optional<std::pair<QString, QString>> splitHeaderLine(const QString& line);

// Trims the horizontal white space HTTP allows around names and values:
// Unicode space separators and tab, never line breaks.
QString trimHorizontal(const QString& text);

}  // namespace LoopbackHttp
