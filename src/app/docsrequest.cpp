#include "app/docsrequest.h"

#include "model/percentdecoding.h"
#include "platform/httprequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

QByteArray DocsResponse::statusText(int status)
{
    switch (status) {
    case 200: return "200 OK";
    case 400: return "400 Bad Request";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 500: return "500 Internal Server Error";
    default: return QByteArray::number(status) + " Error";
    }
}

QByteArray DocsResponse::serialize() const
{
    return httpResponse(statusText(status), contentType, body);
}

QByteArray docsMimeType(const QString& extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("html")) return "text/html; charset=utf-8";
    if (e == QLatin1String("css")) return "text/css; charset=utf-8";
    if (e == QLatin1String("js")) return "application/javascript; charset=utf-8";
    if (e == QLatin1String("json")) return "application/json; charset=utf-8";
    if (e == QLatin1String("svg")) return "image/svg+xml";
    if (e == QLatin1String("png")) return "image/png";
    if (e == QLatin1String("jpg") || e == QLatin1String("jpeg")) return "image/jpeg";
    if (e == QLatin1String("ico")) return "image/x-icon";
    if (e == QLatin1String("woff")) return "font/woff";
    if (e == QLatin1String("woff2")) return "font/woff2";
    return "application/octet-stream";
}

namespace {

DocsResponse error(int status, const QByteArray& body)
{
    return DocsResponse{status, "text/plain", body};
}

}  // namespace

DocsResponse handleDocsRequest(const QByteArray& head, const QString& docsRoot)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(head);
    if (decoder.hasError())
        return error(400, "Bad Request");

    const QString requestLine = text.section(QStringLiteral("\r\n"), 0, 0);
    const QStringList pieces = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return error(400, "Bad Request");
    if (pieces.at(0) != QLatin1String("GET"))
        return error(405, "Method Not Allowed");

    QString path = pieces.at(1).section(QLatin1Char('?'), 0, 0);
    if (const auto decoded = percentDecoded(path))
        path = *decoded;
    // A NUL would end the path early in the file system's eyes.
    if (path.contains(QChar(0)))
        return error(400, "Bad Request");
    if (path.contains(QLatin1String("..")))
        return error(403, "Forbidden");
    if (docsRoot.isEmpty() || !QFileInfo(docsRoot).isDir())
        return error(500, "Docs not found in bundle");

    QString file = docsRoot + QLatin1Char('/') + path;
    if (QFileInfo(file).isDir())
        file += QStringLiteral("/index.html");

    const QString folder = QFileInfo(docsRoot).canonicalFilePath();
    const QFileInfo info(file);
    const QString resolved = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(folder + QLatin1Char('/') + path);
    if (resolved != folder && !resolved.startsWith(folder + QLatin1Char('/')))
        return error(403, "Forbidden");
    if (!info.exists())
        return error(404, "Not Found: " + path.toUtf8());

    QFile reader(file);
    if (!info.isFile() || !reader.open(QIODevice::ReadOnly))
        return error(500, "Failed to read file");
    return DocsResponse{200, docsMimeType(info.suffix()), reader.readAll()};
}
