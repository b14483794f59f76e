#include "ai/ollamaservice.h"

#include "ai/aiexecutionerror.h"
#include "ai/visioncapabilitycache.h"
#include "model/graphemes.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

} // namespace

OllamaService::OllamaService(QString baseURL, AIConnection connection, std::shared_ptr<VisionCapabilityCache> cache)
    : m_baseURL(std::move(baseURL)), m_connection(std::move(connection)), m_cache(std::move(cache))
{
}

qint64 OllamaService::contextSize(const AICompletionRequest& request)
{
    const qint64 characters = graphemeCount(request.prompt) + (request.systemPrompt ? graphemeCount(*request.systemPrompt) : 0);
    return std::clamp<qint64>(characters / 3 + request.maxTokens.value_or(2048), 4096, 32768);
}

AICompletionResult OllamaService::complete(const AICompletionRequest& request) const
{
    JsonValue::Object options { { "temperature", JsonValue(encodedTemperature(request.temperature, std::nullopt, std::nullopt)) } };
    if (request.maxTokens)
        options.push_back({ "num_predict", JsonValue(std::int64_t(*request.maxTokens)) });
    options.push_back({ "num_ctx", JsonValue(std::int64_t(contextSize(request))) });

    JsonValue::Object body { { "model", JsonValue(request.model) } };
    QString path;
    if (request.images.isEmpty()) {
        path = QStringLiteral("/api/generate");
        body.push_back({ "prompt", JsonValue(request.prompt) });
        body.push_back({ "stream", JsonValue(false) });
        body.push_back({ "options", JsonValue(options) });
        if (request.systemPrompt)
            body.push_back({ "system", JsonValue(*request.systemPrompt) });
    } else {
        path = QStringLiteral("/api/chat");
        JsonValue::Array messages;
        if (request.systemPrompt)
            messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("system") }, { "content", JsonValue(*request.systemPrompt) } })));
        JsonValue::Array images;
        for (const AIImage& image : request.images)
            images.push_back(JsonValue(QString::fromLatin1(image.data.toBase64())));
        messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "content", JsonValue(request.prompt) }, { "images", JsonValue(images) } })));
        body.push_back({ "messages", JsonValue(messages) });
        body.push_back({ "stream", JsonValue(false) });
        body.push_back({ "options", JsonValue(options) });
    }
    const HttpHeaders headers { { "Content-Type", "application/json" } };
    const QJsonObject reply = checkedAIReply(sendAIRequest(m_connection, "POST", m_baseURL + path, headers, JsonValue(body), 300s),
                                             AIErrorShape::errorText);
    const QJsonValue text = request.images.isEmpty() ? reply.value(QLatin1String("response"))
                                                     : reply.value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    // A duration is no token count: without "eval_count" there is none.
    return { text.isString() ? text.toString() : QString(), request.model, jsonInteger(reply.value(QLatin1String("eval_count"))) };
}

ChatCompletionResponse OllamaService::chat(const ChatCompletionRequest&) const
{
    throw AIExecutionError::apiError(QStringLiteral(
        "Chat completion with tool calling is not yet supported for Ollama. Use an OpenAI-compatible provider."));
}

QStringList OllamaService::listModels() const
{
    const HttpResponse response = sendAIRequest(m_connection, "GET", m_baseURL + QStringLiteral("/api/tags"), {}, std::nullopt, 60s);
    const QJsonObject reply = response.status >= 400 ? checkedAIReply(response, AIErrorShape::errorText) : parsedAIReply(response);
    QStringList models;
    for (const QJsonValue& entry : reply.value(QLatin1String("models")).toArray()) {
        const QJsonValue name = entry.toObject().value(QLatin1String("name"));
        if (name.isString())
            models.append(name.toString());
    }
    return models;
}

std::optional<bool> OllamaService::supportsVision(const QString& model) const
{
    const QString key = VisionCapabilityCache::key(m_baseURL, model);
    if (m_cache)
        if (std::optional<bool> known = m_cache->lookup(key))
            return known;
    try {
        const HttpHeaders headers { { "Content-Type", "application/json" } };
        const HttpResponse response = sendAIRequest(m_connection, "POST", m_baseURL + QStringLiteral("/api/show"), headers,
                                                    JsonValue(JsonValue::Object({ { "model", JsonValue(model) } })), 60s);
        if (response.status <= 0 || response.status >= 400)
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(response.body);
        const QJsonValue capabilities = document.object().value(QLatin1String("capabilities"));
        if (!document.isObject() || !capabilities.isArray())
            return std::nullopt;
        bool vision = false;
        for (const QJsonValue& capability : capabilities.toArray()) {
            if (!capability.isString())
                return std::nullopt;
            vision = vision || capability.toString() == QLatin1String("vision");
        }
        if (m_cache)
            m_cache->store(key, vision);
        return vision;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
