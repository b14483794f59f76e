#include "ai/googleaiservice.h"

#include "ai/aiexecutionerror.h"

#include <QJsonArray>
#include <QUrl>

namespace {

using namespace std::chrono_literals;

QJsonValue firstOf(const QJsonValue& list)
{
    const QJsonArray array = list.toArray();
    return array.isEmpty() ? QJsonValue() : array.at(0);
}

} // namespace

GoogleAIService::GoogleAIService(QString baseURL, QString apiKey, AIConnection connection)
    : m_baseURL(std::move(baseURL)), m_apiKey(std::move(apiKey)), m_connection(std::move(connection))
{
}

AICompletionResult GoogleAIService::complete(const AICompletionRequest& request) const
{
    JsonValue::Array parts;
    for (const AIImage& image : request.images)
        parts.push_back(JsonValue(JsonValue::Object({ { "inline_data", JsonValue(JsonValue::Object({ { "mime_type", JsonValue(image.mediaType) },
                                                                                 { "data", JsonValue(QString::fromLatin1(image.data.toBase64())) } })) } })));
    parts.push_back(JsonValue(JsonValue::Object({ { "text", JsonValue(request.prompt) } })));
    JsonValue::Object generation { { "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 2.0)) } };
    if (request.maxTokens)
        generation.push_back({ "maxOutputTokens", JsonValue(std::int64_t(*request.maxTokens)) });
    JsonValue::Object body {
        { "contents", JsonValue(JsonValue::Array { JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "parts", JsonValue(parts) } })) }) },
        { "generationConfig", JsonValue(generation) },
    };
    if (request.systemPrompt)
        body.push_back({ "systemInstruction", JsonValue(JsonValue::Object({ { "parts", JsonValue(JsonValue::Array { JsonValue(JsonValue::Object({ { "text", JsonValue(*request.systemPrompt) } })) }) } })) });
    // The model name is one path segment: a stored name cannot steer the
    // keyed request to another path or host.
    const QString url = m_baseURL + QStringLiteral("/v1beta/models/")
        + QString::fromLatin1(QUrl::toPercentEncoding(request.model)) + QStringLiteral(":generateContent");
    const HttpHeaders headers { { "Content-Type", "application/json" }, { "x-goog-api-key", m_apiKey.toUtf8() } };
    const QJsonObject reply = checkedAIReply(sendAIRequest(m_connection, "POST", url, headers, JsonValue(body), 60s),
                                             AIErrorShape::messageInErrorObject);
    const QJsonValue text = firstOf(firstOf(reply.value(QLatin1String("candidates"))).toObject().value(QLatin1String("content")).toObject().value(QLatin1String("parts"))).toObject().value(QLatin1String("text"));
    return { text.isString() ? text.toString() : QString(), request.model,
             jsonInteger(reply.value(QLatin1String("usageMetadata")).toObject().value(QLatin1String("totalTokenCount"))) };
}

ChatCompletionResponse GoogleAIService::chat(const ChatCompletionRequest&) const
{
    throw AIExecutionError::apiError(QStringLiteral(
        "Chat completion with tool calling is not yet supported for Google AI. Use an OpenAI-compatible provider."));
}

QStringList GoogleAIService::listModels() const
{
    const HttpHeaders headers { { "x-goog-api-key", m_apiKey.toUtf8() } };
    const HttpResponse response = sendAIRequest(m_connection, "GET", m_baseURL + QStringLiteral("/v1beta/models"), headers, std::nullopt, 60s);
    const QJsonObject reply = response.status >= 400 ? checkedAIReply(response, AIErrorShape::messageInErrorObject)
                                                     : parsedAIReply(response);
    QStringList models;
    for (const QJsonValue& entry : reply.value(QLatin1String("models")).toArray()) {
        const QJsonValue name = entry.toObject().value(QLatin1String("name"));
        if (!name.isString())
            continue;
        QString model = name.toString();
        if (model.startsWith(QLatin1String("models/")))
            model = model.mid(7);
        if (model.contains(QLatin1String("gemini")))
            models.append(model);
    }
    return models;
}
