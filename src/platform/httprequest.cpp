#include "platform/httprequest.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>

namespace LoopbackHttp {

qsizetype headerTerminatorIndex(const QByteArray& bytes)
{
    return bytes.indexOf(QByteArrayLiteral("\r\n\r\n"));
}

namespace {

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// A plain decimal number: digits only, no sign, no blank inside.
std::optional<qint64> plainDecimal(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

}  // namespace

QString trimHorizontal(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

std::optional<std::pair<QString, QString>> splitHeaderLine(const QString& line)
{
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == u':')
        ++start;
    const qsizetype colon = line.indexOf(u':', start);
    if (start >= line.size() || colon < 0 || colon + 1 >= line.size())
        return std::nullopt;
    return std::pair(line.mid(start, colon - start), line.mid(colon + 1));
}

BodyFraming bodyFraming(const QString& headerBlock)
{
    BodyFraming framing;
    bool transferEncoded = false;
    const QStringList lines = headerBlock.split(QStringLiteral("\r\n"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const auto pieces = splitHeaderLine(lines.at(i));
        if (!pieces)
            continue;
        const QString name = trimHorizontal(pieces->first).toLower();
        if (name == u"transfer-encoding") {
            transferEncoded = true;
            continue;
        }
        if (name != u"content-length")
            continue;
        const auto length = plainDecimal(trimHorizontal(pieces->second));
        if (!length || (framing.kind == BodyFraming::Kind::Length && framing.length != *length))
            return {BodyFraming::Kind::Invalid, 0};
        framing = {BodyFraming::Kind::Length, *length};
    }
    // A chunked body cannot be read here, and a length beside it would be
    // ambiguous: refuse rather than guess where the request ends.
    if (transferEncoded)
        return {BodyFraming::Kind::Invalid, 0};
    return framing;
}

}  // namespace LoopbackHttp

std::optional<HTTPRequest> HTTPRequest::parse(const QByteArray& bytes)
{
    using namespace LoopbackHttp;
    const qsizetype terminator = headerTerminatorIndex(bytes);
    if (terminator < 0)
        return std::nullopt;
    const auto head = decodeUtf8(QByteArrayView(bytes).first(terminator));
    if (!head)
        return std::nullopt;
    const QStringList lines = head->split(QStringLiteral("\r\n"));
    const QStringList tokens = lines.first().split(u' ', Qt::SkipEmptyParts);
    if (tokens.size() < 2)
        return std::nullopt;

    HTTPRequest request;
    request.method = tokens.at(0).toUpper();
    const QString& target = tokens.at(1);
    request.path = target.left(target.indexOf(u'?') < 0 ? target.size() : target.indexOf(u'?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (const auto pieces = splitHeaderLine(lines.at(i)))
            request.headers.insert(trimHorizontal(pieces->first).toLower(), trimHorizontal(pieces->second));
    }

    QByteArray body = bytes.mid(terminator + 4);
    const BodyFraming framing = bodyFraming(*head);
    if (framing.kind == BodyFraming::Kind::Length && body.size() > framing.length)
        body.truncate(qsizetype(framing.length));
    if (!body.isEmpty()) {
        request.bodyString = decodeUtf8(body).value_or(QString());
        request.body = std::move(body);
    }
    return request;
}

QString reasonPhrase(int statusCode)
{
    switch (statusCode) {
    case 200: return QStringLiteral("OK");
    case 400: return QStringLiteral("Bad Request");
    case 401: return QStringLiteral("Unauthorized");
    case 403: return QStringLiteral("Forbidden");
    case 404: return QStringLiteral("Not Found");
    case 413: return QStringLiteral("Payload Too Large");
    case 429: return QStringLiteral("Too Many Requests");
    case 500: return QStringLiteral("Internal Server Error");
    default: return QStringLiteral("Error");
    }
}

QByteArray httpResponse(QByteArrayView status, QByteArrayView contentType, QByteArrayView body,
                        QByteArrayView headers)
{
    QByteArray out;
    out.reserve(body.size() + contentType.size() + headers.size() + 96);
    out += "HTTP/1.1 ";
    out += status;
    out += "\r\nContent-Type: ";
    out += contentType;
    out += "\r\nContent-Length: ";
    out += QByteArray::number(body.size());
    out += "\r\nConnection: close\r\n";
    out += headers;
    out += "\r\n";
    out += body;
    return out;
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b)
{
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned x = i < a.size() ? uchar(a.at(i)) : 0u;
        const unsigned y = i < b.size() ? uchar(b.at(i)) : 0u;
        difference |= x ^ y;
    }
    return difference == 0;
}
