#include "ai/openaicompatibleservice.h"

#include "ai/aiexecutionerror.h"
#include "ai/visioncapabilitycache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>

namespace {

using namespace std::chrono_literals;

QString base64(const QByteArray& data)
{
    return QString::fromLatin1(data.toBase64());
}

std::optional<qint64> totalTokens(const QJsonObject& reply)
{
    return jsonInteger(reply.value(QLatin1String("usage")).toObject().value(QLatin1String("total_tokens")));
}

QJsonObject firstChoice(const QJsonObject& reply)
{
    const QJsonValue choices = reply.value(QLatin1String("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        return {};
    return choices.toArray().first().toObject();
}

JsonValue toolChoiceJson(const ToolChoice& choice)
{
    switch (choice.kind) {
    case ToolChoice::Kind::automatic: return JsonValue("auto");
    case ToolChoice::Kind::none: return JsonValue("none");
    case ToolChoice::Kind::required: return JsonValue("required");
    case ToolChoice::Kind::specific:
        return JsonValue(JsonValue::Object({ { "type", JsonValue("function") },
                                  { "function", JsonValue(JsonValue::Object({ { "name", JsonValue(choice.toolName) } })) } }));
    }
    return JsonValue("auto");
}

// Which second attempt a refusal points to.
enum class Fallback { none, withoutTemperature, legacy, responses };

Fallback fallbackFor(const AIExecutionError& error)
{
    const QString message = error.message().toLower();
    if (message.contains(QLatin1String("temperature")))
        return Fallback::withoutTemperature;
    if (message.contains(QLatin1String("not a chat model")))
        return Fallback::legacy;
    if (message.contains(QLatin1String("not supported")) && message.contains(QLatin1String("endpoint")))
        return Fallback::responses;
    return Fallback::none;
}

} // namespace

OpenAICompatibleService::OpenAICompatibleService(Settings settings, AIConnection connection,
                                                 std::shared_ptr<VisionCapabilityCache> cache)
    : m_settings(std::move(settings)), m_connection(std::move(connection)), m_cache(std::move(cache))
{
}

HttpHeaders OpenAICompatibleService::headers(bool post) const
{
    HttpHeaders list;
    const auto set = [&list](const QByteArray& name, const QByteArray& value) {
        list.removeIf([&name](const QPair<QByteArray, QByteArray>& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
        list.append({ name, value });
    };
    if (post)
        set("Content-Type", "application/json");
    if (m_settings.apiKey)
        set("Authorization", "Bearer " + m_settings.apiKey->toUtf8());
    for (const auto& [name, value] : m_settings.extraHeaders)
        set(name.toUtf8(), value.toUtf8());
    return list;
}

QJsonObject OpenAICompatibleService::post(const QString& path, const JsonValue& body, std::chrono::seconds timeout) const
{
    const HttpResponse response = sendAIRequest(m_connection, "POST", m_settings.baseURL + path, headers(true), body, timeout);
    return checkedAIReply(response, AIErrorShape::messageInErrorObject);
}

bool OpenAICompatibleService::isReasoningModel(const QString& model)
{
    QString piece = model.toLower();
    const qsizetype slash = piece.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString first = piece.left(slash);
        const QString rest = piece.mid(slash + 1);
        piece = rest.isEmpty() ? first : rest;
    }
    if (piece.size() >= 2 && piece.front() == QLatin1Char('o') && piece.at(1).isDigit())
        return true;
    if (piece.contains(QLatin1String("codex")))
        return true;
    if (piece.startsWith(QLatin1String("gpt-5")))
        return !piece.contains(QLatin1String("-chat"));
    return false;
}

JsonValue OpenAICompatibleService::chatCompletionsMessage(const ChatMessage& message)
{
    JsonValue::Object result { { "role", JsonValue(chatMessageRoleRawValue(message.role)) } };
    if (message.content)
        result.push_back({ "content", JsonValue(*message.content) });
    if (message.toolCalls && !message.toolCalls->isEmpty()) {
        JsonValue::Array calls;
        for (const ToolCall& call : *message.toolCalls)
            calls.push_back(JsonValue(JsonValue::Object({ { "id", JsonValue(call.id) }, { "type", JsonValue("function") },
                { "function", JsonValue(JsonValue::Object({ { "name", JsonValue(call.name) }, { "arguments", JsonValue(call.argumentsJSON) } })) } })));
        result.push_back({ "tool_calls", JsonValue(calls) });
    }
    if (message.toolCallID)
        result.push_back({ "tool_call_id", JsonValue(*message.toolCallID) });
    return JsonValue(result);
}

std::optional<ToolCall> OpenAICompatibleService::parseChatCompletionsToolCall(const QJsonObject& call)
{
    const QJsonValue id = call.value(QLatin1String("id"));
    const QJsonValue function = call.value(QLatin1String("function"));
    const QJsonValue name = function.toObject().value(QLatin1String("name"));
    if (!id.isString() || !function.isObject() || !name.isString())
        return std::nullopt;
    const QJsonValue arguments = function.toObject().value(QLatin1String("arguments"));
    return ToolCall { id.toString(), name.toString(), arguments.isString() ? arguments.toString() : QStringLiteral("{}") };
}

AICompletionResult OpenAICompatibleService::completeViaChatCompletions(const AICompletionRequest& request,
    bool sendsTemperature, bool usesMaxCompletionTokens) const
{
    JsonValue::Array messages;
    if (request.systemPrompt)
        messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("system") }, { "content", JsonValue(*request.systemPrompt) } })));
    if (request.images.isEmpty()) {
        messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "content", JsonValue(request.prompt) } })));
    } else {
        JsonValue::Array content { JsonValue(JsonValue::Object({ { "type", JsonValue("text") }, { "text", JsonValue(request.prompt) } })) };
        for (const AIImage& image : request.images)
            content.push_back(JsonValue(JsonValue::Object({ { "type", JsonValue("image_url") },
                { "image_url", JsonValue(JsonValue::Object({ { "url", JsonValue(QStringLiteral("data:") + image.mediaType + QStringLiteral(";base64,") + base64(image.data)) } })) } })));
        messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "content", JsonValue(content) } })));
    }
    JsonValue::Object body { { "model", JsonValue(request.model) }, { "messages", JsonValue(messages) } };
    if (sendsTemperature)
        body.push_back({ "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 2.0)) });
    if (request.maxTokens)
        body.push_back({ usesMaxCompletionTokens ? "max_completion_tokens" : "max_tokens", JsonValue(std::int64_t(*request.maxTokens)) });
    const QJsonObject reply = post(QStringLiteral("/v1/chat/completions"), JsonValue(body), 60s);
    const QJsonValue content = firstChoice(reply).value(QLatin1String("message")).toObject().value(QLatin1String("content"));
    return { content.isString() ? content.toString() : QString(), request.model, totalTokens(reply) };
}

JsonValue OpenAICompatibleService::chatCompletionsBody(const ChatCompletionRequest& request, bool sendsTemperature,
                                                     bool usesMaxCompletionTokens)
{
    JsonValue::Array messages;
    for (const ChatMessage& message : request.messages)
        messages.push_back(chatCompletionsMessage(message));
    JsonValue::Object body { { "model", JsonValue(request.model) }, { "messages", JsonValue(messages) } };
    if (sendsTemperature)
        body.push_back({ "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 2.0)) });
    if (request.maxTokens)
        body.push_back({ usesMaxCompletionTokens ? "max_completion_tokens" : "max_tokens", JsonValue(std::int64_t(*request.maxTokens)) });
    if (request.tools && !request.tools->isEmpty()) {
        JsonValue::Array tools;
        for (const ToolDefinition& tool : *request.tools)
            tools.push_back(JsonValue(JsonValue::Object({ { "type", JsonValue("function") },
                { "function", JsonValue(JsonValue::Object({ { "name", JsonValue(tool.name) }, { "description", JsonValue(tool.description) },
                                                 { "parameters", tool.parameters } })) } })));
        body.push_back({ "tools", JsonValue(tools) });
        if (request.toolChoice)
            body.push_back({ "tool_choice", toolChoiceJson(*request.toolChoice) });
    }
    return JsonValue(body);
}

ChatCompletionResponse OpenAICompatibleService::readChatCompletionsReply(const QJsonObject& reply, const QString& model)
{

    const QJsonObject choice = firstChoice(reply);
    const QJsonObject message = choice.value(QLatin1String("message")).toObject();
    const QJsonValue finish = choice.value(QLatin1String("finish_reason"));
    const QJsonValue content = message.value(QLatin1String("content"));
    std::optional<QList<ToolCall>> calls;
    const QJsonValue toolCalls = message.value(QLatin1String("tool_calls"));
    if (toolCalls.isArray() && !toolCalls.toArray().isEmpty()) {
        calls.emplace();
        for (const QJsonValue& element : toolCalls.toArray())
            if (std::optional<ToolCall> call = parseChatCompletionsToolCall(element.toObject()))
                calls->append(*call);
    }
    StopReason stop = StopReason::endTurn;
    if (finish.toString() == QLatin1String("tool_calls") || (calls && !calls->isEmpty()))
        stop = StopReason::toolUse;
    else if (finish.toString() == QLatin1String("length"))
        stop = StopReason::maxTokens;
    ChatMessage answer;
    answer.role = ChatMessageRole::assistant;
    if (content.isString())
        answer.content = content.toString();
    answer.toolCalls = calls;
    return { answer, stop, model, totalTokens(reply) };
}


ChatCompletionResponse OpenAICompatibleService::chatViaChatCompletions(const ChatCompletionRequest& request,
    bool sendsTemperature, bool usesMaxCompletionTokens) const
{
    const QJsonObject reply = post(QStringLiteral("/v1/chat/completions"),
                                   chatCompletionsBody(request, sendsTemperature, usesMaxCompletionTokens), 300s);
    return readChatCompletionsReply(reply, request.model);
}

QString OpenAICompatibleService::responsesOutputText(const QJsonObject& reply)
{
    const QJsonValue outputText = reply.value(QLatin1String("output_text"));
    if (outputText.isString() && !outputText.toString().isEmpty())
        return outputText.toString();
    for (const QJsonValue& item : reply.value(QLatin1String("output")).toArray())
        for (const QJsonValue& part : item.toObject().value(QLatin1String("content")).toArray()) {
            const QJsonValue text = part.toObject().value(QLatin1String("text"));
            if (text.isString() && !text.toString().isEmpty())
                return text.toString();
        }
    return QString();
}

AICompletionResult OpenAICompatibleService::completeViaResponses(const AICompletionRequest& request) const
{
    JsonValue::Object body { { "model", JsonValue(request.model) }, { "input", JsonValue(request.prompt) } };
    if (request.systemPrompt && !request.systemPrompt->isEmpty())
        body.push_back({ "instructions", JsonValue(*request.systemPrompt) });
    if (!isReasoningModel(request.model))
        body.push_back({ "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 2.0)) });
    if (request.maxTokens)
        body.push_back({ "max_output_tokens", JsonValue(std::int64_t(*request.maxTokens)) });
    const QJsonObject reply = post(QStringLiteral("/v1/responses"), JsonValue(body), 60s);
    return { responsesOutputText(reply), request.model, totalTokens(reply) };
}

ChatCompletionResponse OpenAICompatibleService::chatViaResponses(const ChatCompletionRequest& request) const
{
    JsonValue::Array input;
    for (const ChatMessage& message : request.messages) {
        const QString content = message.content.value_or(QString());
        switch (message.role) {
        case ChatMessageRole::system:
            input.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("developer") }, { "content", JsonValue(content) } })));
            break;
        case ChatMessageRole::user:
            input.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "content", JsonValue(content) } })));
            break;
        case ChatMessageRole::assistant:
            if (!content.isEmpty())
                input.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("assistant") }, { "content", JsonValue(content) } })));
            for (const ToolCall& call : message.toolCalls.value_or(QList<ToolCall>())) {
                const QString id = call.id.startsWith(QLatin1String("fc_")) ? call.id : QStringLiteral("fc_") + call.id;
                input.push_back(JsonValue(JsonValue::Object({ { "type", JsonValue("function_call") }, { "id", JsonValue(id) },
                    { "call_id", JsonValue(call.id) }, { "name", JsonValue(call.name) }, { "arguments", JsonValue(call.argumentsJSON) } })));
            }
            break;
        case ChatMessageRole::tool:
            input.push_back(JsonValue(JsonValue::Object({ { "type", JsonValue("function_call_output") },
                { "call_id", JsonValue(message.toolCallID.value_or(QString())) }, { "output", JsonValue(content) } })));
            break;
        }
    }
    JsonValue::Object body { { "model", JsonValue(request.model) }, { "input", JsonValue(input) } };
    if (!isReasoningModel(request.model))
        body.push_back({ "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 2.0)) });
    if (request.maxTokens)
        body.push_back({ "max_output_tokens", JsonValue(std::int64_t(*request.maxTokens)) });
    if (request.tools && !request.tools->isEmpty()) {
        JsonValue::Array tools;
        for (const ToolDefinition& tool : *request.tools)
            tools.push_back(JsonValue(JsonValue::Object({ { "type", JsonValue("function") }, { "name", JsonValue(tool.name) },
                { "description", JsonValue(tool.description) }, { "parameters", tool.parameters } })));
        body.push_back({ "tools", JsonValue(tools) });
    }
    const QJsonObject reply = post(QStringLiteral("/v1/responses"), JsonValue(body), 300s);

    QString text;
    bool hasText = false;
    QList<ToolCall> calls;
    for (const QJsonValue& value : reply.value(QLatin1String("output")).toArray()) {
        const QJsonObject item = value.toObject();
        const QString type = item.value(QLatin1String("type")).toString();
        if (type == QLatin1String("message")) {
            for (const QJsonValue& part : item.value(QLatin1String("content")).toArray()) {
                const QJsonValue partText = part.toObject().value(QLatin1String("text"));
                if (partText.isString() && !partText.toString().isEmpty()) {
                    text += partText.toString();
                    hasText = true;
                }
            }
        } else if (type == QLatin1String("function_call")) {
            const QJsonValue callID = item.value(QLatin1String("call_id"));
            const QJsonValue itemID = item.value(QLatin1String("id"));
            const QJsonValue name = item.value(QLatin1String("name"));
            const QJsonValue arguments = item.value(QLatin1String("arguments"));
            calls.append(ToolCall {
                callID.isString() ? callID.toString() : itemID.isString() ? itemID.toString() : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                name.isString() ? name.toString() : QString(),
                arguments.isString() ? arguments.toString() : QStringLiteral("{}") });
        }
    }
    StopReason stop = StopReason::endTurn;
    if (!calls.isEmpty())
        stop = StopReason::toolUse;
    else if (reply.value(QLatin1String("status")).toString() == QLatin1String("incomplete"))
        stop = StopReason::maxTokens;
    ChatMessage answer;
    answer.role = ChatMessageRole::assistant;
    if (hasText)
        answer.content = text;
    if (!calls.isEmpty())
        answer.toolCalls = calls;
    return { answer, stop, request.model, totalTokens(reply) };
}

AICompletionResult OpenAICompatibleService::completeViaLegacyCompletions(const AICompletionRequest& request) const
{
    const QString prompt = request.systemPrompt && !request.systemPrompt->isEmpty()
        ? *request.systemPrompt + QStringLiteral("\n\n") + request.prompt
        : request.prompt;
    const qint64 maxTokens = request.maxTokens && *request.maxTokens >= 1 ? *request.maxTokens : 2048;
    const JsonValue::Object body { { "model", JsonValue(request.model) }, { "prompt", JsonValue(prompt) },
        { "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 2.0)) },
        { "max_tokens", JsonValue(std::int64_t(maxTokens)) } };
    const QJsonObject reply = post(QStringLiteral("/v1/completions"), JsonValue(body), 60s);
    const QJsonValue text = firstChoice(reply).value(QLatin1String("text"));
    return { text.isString() ? text.toString().trimmed() : QString(), request.model, totalTokens(reply) };
}

AICompletionResult OpenAICompatibleService::complete(const AICompletionRequest& request) const
{
    if (request.model.toLower().contains(QLatin1String("codex")))
        return completeViaResponses(request);
    const bool reasoning = isReasoningModel(request.model);
    try {
        return completeViaChatCompletions(request, !reasoning, reasoning);
    } catch (const AIExecutionError& error) {
        if (error.errorCase() != AIExecutionError::Case::apiError)
            throw;
        switch (fallbackFor(error)) {
        case Fallback::withoutTemperature: return completeViaChatCompletions(request, false, true);
        case Fallback::legacy: return completeViaLegacyCompletions(request);
        case Fallback::responses: return completeViaResponses(request);
        case Fallback::none: throw;
        }
        throw;
    }
}

ChatCompletionResponse OpenAICompatibleService::chat(const ChatCompletionRequest& request) const
{
    if (request.model.toLower().contains(QLatin1String("codex")))
        return chatViaResponses(request);
    const bool reasoning = isReasoningModel(request.model);
    try {
        return chatViaChatCompletions(request, !reasoning, reasoning);
    } catch (const AIExecutionError& error) {
        if (error.errorCase() != AIExecutionError::Case::apiError)
            throw;
        switch (fallbackFor(error)) {
        case Fallback::withoutTemperature: return chatViaChatCompletions(request, false, true);
        case Fallback::legacy:
        case Fallback::responses: return chatViaResponses(request);
        case Fallback::none: throw;
        }
        throw;
    }
}

bool OpenAICompatibleService::isChatModelID(const QString& model)
{
    static const char* const prefixes[] = { "dall-e", "tts-", "whisper", "text-embedding", "davinci", "babbage", "chatgpt-image", "omni-moderation" };
    static const char* const fragments[] = { "-transcribe", "-realtime-", "-audio-", "embedding", "moderation", "-tts" };
    const QString lower = model.toLower();
    for (const char* prefix : prefixes)
        if (lower.startsWith(QLatin1String(prefix)))
            return false;
    for (const char* fragment : fragments)
        if (lower.contains(QLatin1String(fragment)))
            return false;
    return true;
}

QStringList OpenAICompatibleService::listModels() const
{
    const HttpResponse response = sendAIRequest(m_connection, "GET", m_settings.baseURL + QStringLiteral("/v1/models"), headers(false), std::nullopt, 60s);
    // Model listings fail on a refused request, so a caller keeps its last
    // list instead of caching a refused key as "no models".
    const QJsonObject reply = response.status >= 400 ? checkedAIReply(response, AIErrorShape::messageInErrorObject)
                                                     : parsedAIReply(response);
    QStringList models;
    for (const QJsonValue& entry : reply.value(QLatin1String("data")).toArray()) {
        const QJsonValue id = entry.toObject().value(QLatin1String("id"));
        if (id.isString())
            models.append(id.toString());
    }
    if (!m_settings.openAIDomain.isEmpty() && m_settings.baseURL.contains(m_settings.openAIDomain))
        models.removeIf([](const QString& model) { return !isChatModelID(model); });
    std::sort(models.begin(), models.end());
    return models;
}

bool OpenAICompatibleService::lmStudioEntryMatches(const QJsonObject& entry, const QString& model)
{
    const QJsonValue identifier = entry.contains(QLatin1String("key")) ? entry.value(QLatin1String("key")) : entry.value(QLatin1String("id"));
    return identifier.isString() && identifier.toString().compare(model, Qt::CaseInsensitive) == 0;
}

std::optional<QJsonObject> OpenAICompatibleService::fetchLMStudioModelEntry(const QString& path, const QString& model) const
{
    try {
        const HttpResponse response = sendAIRequest(m_connection, "GET", m_settings.baseURL + path, headers(false), std::nullopt, 60s);
        if (response.status >= 400)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject reply = document.object();
        const QJsonValue list = reply.contains(QLatin1String("models")) ? reply.value(QLatin1String("models")) : reply.value(QLatin1String("data"));
        for (const QJsonValue& entry : list.toArray())
            if (entry.isObject() && lmStudioEntryMatches(entry.toObject(), model))
                return entry.toObject();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<bool> OpenAICompatibleService::supportsVision(const QString& model) const
{
    if (!m_settings.probesLMStudioCapabilities || !m_cache)
        return std::nullopt;
    const QString key = VisionCapabilityCache::key(m_settings.baseURL, model);
    if (std::optional<bool> known = m_cache->lookup(key))
        return known;
    std::optional<QJsonObject> entry = fetchLMStudioModelEntry(QStringLiteral("/api/v1/models"), model);
    if (!entry)
        entry = fetchLMStudioModelEntry(QStringLiteral("/api/v0/models"), model);
    if (!entry)
        return std::nullopt;
    const QJsonValue type = entry->value(QLatin1String("type"));
    bool vision = type.isString() && type.toString() == QLatin1String("vlm");
    for (const QJsonValue& capability : entry->value(QLatin1String("capabilities")).toArray())
        vision = vision || capability.toString() == QLatin1String("vision");
    if (!vision)
        return std::nullopt;
    m_cache->store(key, true);
    return true;
}
