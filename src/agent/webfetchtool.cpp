#include "agent/webfetchtool.h"

#include "agent/agenttext.h"
#include "engine/executionerror.h"
#include "platform/httpclient.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

const QByteArray kUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko)";
const QByteArray kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

QString WebFetchTool::description() const
{
    return QStringLiteral("Fetch a web page and return its text content. Use this for reading articles, documentation, "
                          "looking up people's profiles, or any URL you want to read.");
}

JsonValue WebFetchTool::parameters() const
{
    return objectSchema(
        {
            { QStringLiteral("url"), propertySchema("string", QStringLiteral("The URL to fetch")) },
            { QStringLiteral("max_length"),
              propertySchema("integer", QStringLiteral("Maximum characters to return (default: 10000)")) },
        },
        { QStringLiteral("url") });
}

// Turns a transport failure into the tool's error: a refused address is a
// refusal the model reads, a stop is the run's cancellation, the rest the
// transport's own description.
[[noreturn]] void throwWebTransportError(const HttpError& error, const QString& urlText)
{
    switch (error.kind) {
    case HttpError::Kind::Refused:
        throw AgentToolError::permissionDenied(error.message);
    case HttpError::Kind::Cancelled:
        throw ExecutionError::cancelled();
    case HttpError::Kind::TooLarge:
        throw AgentToolError::executionFailed(QStringLiteral("Response from ") + urlText
                                              + QStringLiteral(" is larger than 5 MiB"));
    default:
        throw AgentSystemError(error.message);
    }
}

QString WebFetchTool::execute(const ToolArguments& arguments, std::stop_token stop) const
{
    const std::optional<QString> urlText = textArgument(arguments, QStringLiteral("url"));
    if (!urlText || urlText->isEmpty())
        throw AgentToolError::invalidArguments(QStringLiteral("Missing required parameter: url"));
    const qint64 maxLength = integerArgument(arguments, QStringLiteral("max_length")).value_or(10000);
    validate(*urlText);

    HttpRequest request;
    request.method = "GET";
    request.headers = { { "User-Agent", kUserAgent }, { "Accept", kAccept } };
    request.idleTimeout = std::chrono::seconds(15);
    request.followRedirects = false;
    request.maxResponseBytes = kMaxBodyBytes;
    request.resolveOverrides = m_access.resolveOverrides;
    const WebToolAccess& access = m_access;
    request.connectionCheck = [&access](const QString& address, quint16 port) {
        return access.connectionRefusal(address, port);
    };

    QString current = *urlText;
    std::optional<HttpResponse> response;
    for (int redirects = 0;; ++redirects) {
        request.url = httpUrlFromText(current);
        auto reply = m_access.client->send(request, stop);
        if (!reply)
            throwWebTransportError(reply.error(), *urlText);
        response = std::move(*reply);
        if (!isRedirectStatus(response->status) || redirects >= kMaxRedirects)
            break;
        const std::optional<QByteArray> location = httpHeaderValue(response->headers, "Location");
        if (!location)
            break;
        const QUrl base(current);
        const QString target = base.resolved(QUrl(QString::fromUtf8(*location))).toString(QUrl::FullyEncoded);
        // A refused hop ends the fetch with the redirect response itself.
        if (target.isEmpty() || !isAllowedRedirect(target))
            break;
        current = target;
    }

    if (response->status < 200 || response->status > 299)
        throw AgentToolError::executionFailed(QStringLiteral("HTTP ") + QString::number(response->status)
                                              + QStringLiteral(" from ") + *urlText);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString body = utf8.decode(response->body);
    if (utf8.hasError())
        body = QString::fromLatin1(response->body);

    const QString page = extractText(body);
    const qsizetype characters = graphemeCount(page);
    if (maxLength >= characters) {
        if (page.isEmpty())
            return QStringLiteral("Page at ") + *urlText + QStringLiteral(" returned no readable text content.");
        return page;
    }
    return firstGraphemes(page, qsizetype(std::max<qint64>(maxLength, 0))) + QStringLiteral("\n\n[Truncated \u2014 page is ")
        + QString::number(characters) + QStringLiteral(" characters]");
}
