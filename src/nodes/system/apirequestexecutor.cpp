#include "nodes/system/apirequestexecutor.h"

#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "platform/wallclock.h"
#include "model/templateresolver.h"
#include "nodes/system/systemactionsupport.h"
#include "platform/httpclient.h"
#include "platform/processrunner.h"

namespace {

constexpr int maxRetries = 2;
constexpr double retryStepSeconds = 0.5;

QString filled(const WorkflowNodeData& node, const QString& key, const Payload& input)
{
    return resolveTemplate(nodeconfig::text(node.config, key).value_or(QString()), input);
}

// A configured header value as plain text: text as is, numbers and booleans
// as printed.
std::optional<QString> headerValueText(const AnyCodable& value)
{
    if (std::optional<QString> text = value.stringValue())
        return text;
    if (std::optional<bool> flag = value.boolValue())
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    if (value.kind() == AnyCodable::Kind::Integer)
        return QString::number(*value.intValue());
    if (value.kind() == AnyCodable::Kind::Double)
        return QString::fromUtf8(jsonNumberText(*value.doubleValue()));
    if (value.isNull())
        return std::nullopt;
    if (auto text = writeJson(value.toJson()))
        return QString::fromUtf8(*text);
    return std::nullopt;
}

void setHeader(HttpHeaders& headers, const QByteArray& name, const QByteArray& value)
{
    headers.removeIf([&name](const QPair<QByteArray, QByteArray>& header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
    headers.append({ name, value });
}

bool holdsLineBreakOrNul(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

ExecutionError invalidURL(const QString& text)
{
    return ExecutionError::apiError(0, QStringLiteral("Invalid URL: ") + text);
}

// "Name: value" pairs of the reply as a json map; repeated names are joined
// with ", ".
PayloadValue headersValue(const HttpHeaders& headers)
{
    PayloadMap map;
    for (const auto& [name, value] : headers) {
        const QString key = QString::fromLatin1(name);
        const QString text = QString::fromUtf8(value);
        const auto existing = map.constFind(key);
        map.insert(key, PayloadValue::string(existing == map.cend() ? text : existing->text() + QStringLiteral(", ") + text));
    }
    return PayloadValue::json(map);
}

} // namespace

APIRequestExecutor::APIRequestExecutor(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) { }

QString APIRequestExecutor::fillURL(const QString& urlTemplate, const Payload& input)
{
    // The first "?" outside a placeholder starts the query.
    qsizetype queryStart = -1;
    qsizetype searchFrom = 0;
    QRegularExpressionMatchIterator matches = placeholderRegularExpression().globalMatch(urlTemplate);
    while (queryStart < 0) {
        const QRegularExpressionMatch match = matches.hasNext() ? matches.next() : QRegularExpressionMatch();
        const qsizetype limit = match.hasMatch() ? match.capturedStart() : urlTemplate.size();
        const qsizetype mark = urlTemplate.indexOf(QLatin1Char('?'), searchFrom);
        if (mark >= 0 && mark < limit)
            queryStart = mark;
        else if (!match.hasMatch())
            break;
        else
            searchFrom = match.capturedEnd();
    }
    if (queryStart < 0)
        return resolveTemplate(urlTemplate, input);
    const QString query = replacePlaceholders(urlTemplate.mid(queryStart), placeholderRegularExpression(),
        [&input](QStringView inner) {
            const QString value = resolveTemplate(QStringLiteral("{{") + inner.toString() + QStringLiteral("}}"), input);
            return QString::fromLatin1(percentEncodeQueryComponent(value));
        });
    return resolveTemplate(urlTemplate.left(queryStart), input) + query;
}

NodeOutput APIRequestExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString method = nodeconfig::text(node.config, QStringLiteral("method")).value_or(QStringLiteral("GET"));
    QString url = fillURL(nodeconfig::text(node.config, QStringLiteral("url")).value_or(QString()), input);
    const std::optional<QString> bodyTemplate = nodeconfig::text(node.config, QStringLiteral("body"));
    const QString authType = nodeconfig::text(node.config, QStringLiteral("authType")).value_or(QStringLiteral("none"));
    const QString apiKeyIn = nodeconfig::text(node.config, QStringLiteral("authApiKeyIn")).value_or(QStringLiteral("header"));

    if (authType == QLatin1String("api_key") && apiKeyIn == QLatin1String("query")) {
        const QString name = filled(node, QStringLiteral("authApiKeyName"), input);
        const QString value = filled(node, QStringLiteral("authApiKeyValue"), input);
        if (!name.isEmpty() && !value.isEmpty()) {
            url += url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
            url += QString::fromLatin1(percentEncodeQueryComponent(name)) + QLatin1Char('=')
                + QString::fromLatin1(percentEncodeQueryComponent(value));
        }
    }

    HttpRequest request;
    request.url = httpUrlFromText(url);
    // Another scheme is as unusable here as text that is no URL at all.
    if (httpUrlProblem(request.url))
        throw invalidURL(url);
    request.method = method.toUtf8();
    request.idleTimeout = std::chrono::seconds(60);

    HttpHeaders& headers = request.headers;
    if (authType == QLatin1String("basic")) {
        const QString credentials = filled(node, QStringLiteral("authUsername"), input) + QLatin1Char(':')
            + filled(node, QStringLiteral("authPassword"), input);
        setHeader(headers, "Authorization", "Basic " + credentials.toUtf8().toBase64());
    } else if (authType == QLatin1String("bearer")) {
        setHeader(headers, "Authorization", "Bearer " + filled(node, QStringLiteral("authBearerToken"), input).toUtf8());
    } else if (authType == QLatin1String("api_key") && apiKeyIn == QLatin1String("header")) {
        const QString name = filled(node, QStringLiteral("authApiKeyName"), input);
        if (!name.isEmpty()) {
            const QString value = filled(node, QStringLiteral("authApiKeyValue"), input);
            if (holdsLineBreakOrNul(name) || holdsLineBreakOrNul(value))
                throw ExecutionError::apiError(0, QStringLiteral("Invalid header: ") + name);
            setHeader(headers, name.toUtf8(), value.toUtf8());
            request.credentialHeaders.append(name.toUtf8());
        }
    }
    if (const auto configured = node.config.constFind(QStringLiteral("headers")); configured != node.config.cend()) {
        if (const std::optional<AnyCodable::Map> entries = configured->mapValue()) {
            for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
                if (it.key().isEmpty())
                    continue;
                const std::optional<QString> text = headerValueText(it.value());
                if (!text)
                    continue;
                const QString value = resolveTemplate(*text, input);
                if (holdsLineBreakOrNul(it.key()) || holdsLineBreakOrNul(value))
                    throw ExecutionError::apiError(0, QStringLiteral("Invalid header: ") + it.key());
                setHeader(headers, it.key().toUtf8(), value.toUtf8());
            }
        }
    }

    if (method != QLatin1String("GET") && bodyTemplate) {
        const QString body = resolveTemplate(*bodyTemplate, input);
        if (!body.isEmpty()) {
            request.body = body.toUtf8();
            if (!httpHeaderValue(headers, "Content-Type"))
                headers.append({ QByteArray("Content-Type"), QByteArray("application/json") });
        }
    }

    // Every send is one of the node's own: a kept-alive connection the server
    // has closed would otherwise be answered by a silent resend of the request.
    request.freshConnection = true;
    const RunStopToken stop(context);
    std::expected<HttpResponse, HttpError> response;
    for (int retries = 0;; ++retries) {
        response = m_client->send(request, stop.token());
        if (response || response.error().kind != HttpError::Kind::ConnectionLost || retries >= maxRetries)
            break;
        if (!context.clock().sleepFor(retryStepSeconds * (retries + 1), context.stopToken()))
            throw ExecutionError::cancelled();
    }
    if (!response) {
        if (response.error().kind == HttpError::Kind::Cancelled)
            throw ExecutionError::cancelled();
        throw SystemActionError(httpErrorKindName(response.error().kind) + QStringLiteral(": ")
                                + response.error().message);
    }

    const QString bodyText = decodeUtf8Strictly(response->body);
    if (response->status >= 400)
        throw ExecutionError::apiError(response->status, bodyText);
    const PayloadValue body = PayloadValue::parsingJSON(bodyText);
    const PayloadValue status = PayloadValue::number(response->status);
    return NodeOutput::payload(Payload {
        { QStringLiteral("response"), body },
        { QStringLiteral("responseBody"), body },
        { QStringLiteral("status"), status },
        { QStringLiteral("statusCode"), status },
        { QStringLiteral("responseHeaders"), headersValue(response->headers) },
    });
}
