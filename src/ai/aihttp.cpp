#include "ai/aihttp.h"

#include "ai/aiexecutionerror.h"

#include <QJsonDocument>

#include <cmath>

HttpResponse sendAIRequest(const AIConnection& connection, const QByteArray& method, const QString& url,
                           const HttpHeaders& headers, const std::optional<JsonValue>& body,
                           std::chrono::seconds timeout)
{
    HttpRequest request;
    request.method = method;
    request.url = httpUrlFromText(url);
    request.headers = headers;
    request.idleTimeout = timeout;
    request.followRedirects = false;
    request.maxResponseBytes = kAIMaxReplyBytes;
    if (body) {
        const auto text = writeJson(*body, { .layout = JsonLayout::Compact, .sortKeys = false });
        if (!text)
            throw AIReplyFormatError(jsonWriteErrorText(text.error()));
        request.body = *text;
    }
    if (std::optional<HttpError> problem = httpUrlProblem(request.url))
        throw AIReplyFormatError(QStringLiteral("Invalid URL: ") + url);
    auto response = (connection.http ? connection.http : HttpClient::shared())->send(request, connection.stop);
    if (!response)
        throw AITransportError(response.error());
    return std::move(*response);
}

QJsonObject parsedAIReply(const HttpResponse& response)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AIReplyFormatError(QStringLiteral("The reply is not JSON: ") + error.errorString());
    return document.isObject() ? document.object() : QJsonObject();
}

QJsonObject checkedAIReply(const HttpResponse& response, AIErrorShape shape)
{
    const QJsonObject object = parsedAIReply(response);
    const std::optional<int> status = response.status > 0 ? std::optional<int>(response.status) : std::nullopt;
    const QJsonValue error = object.value(QLatin1String("error"));
    if (shape == AIErrorShape::messageInErrorObject) {
        const QJsonValue message = error.toObject().value(QLatin1String("message"));
        if (error.isObject() && message.isString())
            throw AIExecutionError::apiError(message.toString(), status);
    } else if (error.isString()) {
        throw AIExecutionError::apiError(error.toString(), status);
    }
    if (response.status >= 400)
        throw AIExecutionError::apiError(QStringLiteral("HTTP %1: Request failed").arg(response.status), status);
    return object;
}

double encodedTemperature(double temperature, std::optional<double> low, std::optional<double> high)
{
    double value = temperature;
    if (low && (std::isnan(value) || value <= *low))
        value = *low;
    if (high && value > *high)
        value = *high;
    if (!std::isfinite(value))
        value = 0;
    // QString::number formats without the user's locale.
    return QString::number(value, 'f', 2).toDouble();
}

std::optional<qint64> jsonInteger(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong || variant.typeId() == QMetaType::Int
        || variant.typeId() == QMetaType::ULongLong)
        return variant.toLongLong();
    return std::nullopt;
}
