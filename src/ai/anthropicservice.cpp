#include "ai/anthropicservice.h"

#include "ai/aiexecutionerror.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <set>

namespace {

using namespace std::chrono_literals;

JsonValue textBlock(const QString& text)
{
    return JsonValue(JsonValue::Object({ { "type", JsonValue("text") }, { "text", JsonValue(text) } }));
}

qint64 tokenCount(const QJsonObject& reply)
{
    const QJsonObject usage = reply.value(QLatin1String("usage")).toObject();
    return jsonInteger(usage.value(QLatin1String("input_tokens"))).value_or(0)
        + jsonInteger(usage.value(QLatin1String("output_tokens"))).value_or(0);
}

JsonValue argumentsObject(const QString& argumentsJSON)
{
    const std::expected<JsonValue, QString> parsed = parseJson(argumentsJSON.toUtf8());
    if (parsed && parsed->isObject())
        return *parsed;
    return JsonValue(JsonValue::Object());
}

bool isToolResultMessage(const JsonValue& message)
{
    const JsonValue* role = message.member(QStringLiteral("role"));
    const JsonValue* content = message.member(QStringLiteral("content"));
    if (!role || role->toString() != QLatin1String("user") || !content || !content->isArray())
        return false;
    for (const JsonValue& block : content->toArray()) {
        const JsonValue* type = block.member(QStringLiteral("type"));
        if (!type || type->toString() != QLatin1String("tool_result"))
            return false;
    }
    return true;
}

} // namespace

AnthropicService::AnthropicService(QString messagesURL, QString apiKey, AIConnection connection)
    : m_url(std::move(messagesURL)), m_apiKey(std::move(apiKey)), m_connection(std::move(connection))
{
}

const QStringList& AnthropicService::modelList()
{
    static const QStringList models { QStringLiteral("claude-sonnet-4-5-20250929"), QStringLiteral("claude-opus-4-6"),
                                      QStringLiteral("claude-haiku-4-5-20251001") };
    return models;
}

QStringList AnthropicService::listModels() const
{
    return modelList();
}

QJsonObject AnthropicService::post(const JsonValue& body, std::chrono::seconds timeout) const
{
    const HttpHeaders headers { { "Content-Type", "application/json" }, { "x-api-key", m_apiKey.toUtf8() },
                                { "anthropic-version", "2023-06-01" } };
    return checkedAIReply(sendAIRequest(m_connection, "POST", m_url, headers, body, timeout), AIErrorShape::messageInErrorObject);
}

AICompletionResult AnthropicService::complete(const AICompletionRequest& request) const
{
    JsonValue userContent(request.prompt);
    if (!request.images.isEmpty()) {
        JsonValue::Array blocks;
        for (const AIImage& image : request.images)
            blocks.push_back(JsonValue(JsonValue::Object({ { "type", JsonValue("image") },
                { "source", JsonValue(JsonValue::Object({ { "type", JsonValue("base64") }, { "media_type", JsonValue(image.mediaType) },
                                               { "data", JsonValue(QString::fromLatin1(image.data.toBase64())) } })) } })));
        blocks.push_back(textBlock(request.prompt));
        userContent = JsonValue(blocks);
    }
    JsonValue::Object body {
        { "model", JsonValue(request.model) },
        { "messages", JsonValue(JsonValue::Array { JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "content", userContent } })) }) },
        { "max_tokens", JsonValue(std::int64_t(request.maxTokens.value_or(4096))) },
        { "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 1.0)) },
    };
    if (request.systemPrompt)
        body.push_back({ "system", JsonValue(*request.systemPrompt) });
    const QJsonObject reply = post(JsonValue(body), 60s);
    const QJsonArray content = reply.value(QLatin1String("content")).toArray();
    const QJsonValue text = content.isEmpty() ? QJsonValue() : content.at(0).toObject().value(QLatin1String("text"));
    return { text.isString() ? text.toString() : QString(), request.model, tokenCount(reply) };
}

ChatCompletionResponse AnthropicService::chat(const ChatCompletionRequest& request) const
{
    QStringList systemTexts;
    JsonValue::Array messages;
    // Tools named in the history, in first-use order.
    QStringList historyTools;
    for (const ChatMessage& message : request.messages) {
        switch (message.role) {
        case ChatMessageRole::system:
            if (message.content)
                systemTexts.append(*message.content);
            break;
        case ChatMessageRole::user:
            messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "content", JsonValue(message.content.value_or(QString())) } })));
            break;
        case ChatMessageRole::assistant: {
            JsonValue::Array blocks;
            if (message.content && !message.content->isEmpty())
                blocks.push_back(textBlock(*message.content));
            for (const ToolCall& call : message.toolCalls.value_or(QList<ToolCall>())) {
                blocks.push_back(JsonValue(JsonValue::Object({ { "type", JsonValue("tool_use") }, { "id", JsonValue(call.id) },
                    { "name", JsonValue(call.name) }, { "input", argumentsObject(call.argumentsJSON) } })));
                if (!historyTools.contains(call.name))
                    historyTools.append(call.name);
            }
            if (blocks.empty())
                blocks.push_back(textBlock(QString()));
            messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("assistant") }, { "content", JsonValue(blocks) } })));
            break;
        }
        case ChatMessageRole::tool: {
            JsonValue block(JsonValue::Object({ { "type", JsonValue("tool_result") },
                { "tool_use_id", JsonValue(message.toolCallID.value_or(QString())) },
                { "content", JsonValue(message.content.value_or(QString())) } }));
            if (!messages.empty() && isToolResultMessage(messages.back())) {
                for (JsonValue::Member& member : messages.back().object())
                    if (member.first == QLatin1String("content"))
                        member.second.array().push_back(block);
            } else {
                messages.push_back(JsonValue(JsonValue::Object({ { "role", JsonValue("user") }, { "content", JsonValue(JsonValue::Array { block }) } })));
            }
            break;
        }
        }
    }
    JsonValue::Object body {
        { "model", JsonValue(request.model) },
        { "messages", JsonValue(messages) },
        { "max_tokens", JsonValue(std::int64_t(request.maxTokens.value_or(4096))) },
        { "temperature", JsonValue(encodedTemperature(request.temperature, 0.0, 1.0)) },
    };
    if (!systemTexts.isEmpty())
        body.push_back({ "system", JsonValue(systemTexts.join(QStringLiteral("\n\n"))) });
    if (request.tools && !request.tools->isEmpty()) {
        JsonValue::Array tools;
        for (const ToolDefinition& tool : *request.tools)
            tools.push_back(JsonValue(JsonValue::Object({ { "name", JsonValue(tool.name) }, { "description", JsonValue(tool.description) },
                                               { "input_schema", tool.parameters } })));
        body.push_back({ "tools", JsonValue(tools) });
        if (request.toolChoice) {
            switch (request.toolChoice->kind) {
            case ToolChoice::Kind::automatic: body.push_back({ "tool_choice", JsonValue(JsonValue::Object({ { "type", JsonValue("auto") } })) }); break;
            case ToolChoice::Kind::required: body.push_back({ "tool_choice", JsonValue(JsonValue::Object({ { "type", JsonValue("any") } })) }); break;
            case ToolChoice::Kind::specific:
                body.push_back({ "tool_choice", JsonValue(JsonValue::Object({ { "type", JsonValue("tool") }, { "name", JsonValue(request.toolChoice->toolName) } })) });
                break;
            case ToolChoice::Kind::none: break;
            }
        }
    } else if (!historyTools.isEmpty()) {
        // The API refuses tool blocks in a request that defines no tools, which
        // would fail every agent's final-answer turn: define the tools the
        // history names and forbid calling them.
        JsonValue::Array tools;
        for (const QString& name : historyTools)
            tools.push_back(JsonValue(JsonValue::Object({ { "name", JsonValue(name) }, { "description", JsonValue("") },
                                               { "input_schema", JsonValue(JsonValue::Object({ { "type", JsonValue("object") } })) } })));
        body.push_back({ "tools", JsonValue(tools) });
        body.push_back({ "tool_choice", JsonValue(JsonValue::Object({ { "type", JsonValue("none") } })) });
    }
    const QJsonObject reply = post(JsonValue(body), 300s);

    QStringList texts;
    QList<ToolCall> calls;
    for (const QJsonValue& value : reply.value(QLatin1String("content")).toArray()) {
        const QJsonObject block = value.toObject();
        const QString type = block.value(QLatin1String("type")).toString();
        if (type == QLatin1String("text")) {
            const QJsonValue text = block.value(QLatin1String("text"));
            if (text.isString() && !text.toString().isEmpty())
                texts.append(text.toString());
        } else if (type == QLatin1String("tool_use")) {
            const QJsonValue id = block.value(QLatin1String("id"));
            const QJsonValue name = block.value(QLatin1String("name"));
            if (!id.isString() || !name.isString())
                continue;
            const QJsonValue input = block.value(QLatin1String("input"));
            QString arguments = QStringLiteral("{}");
            if (input.isObject())
                if (auto text = writeJson(JsonValue::fromQJsonValue(input), { .layout = JsonLayout::Compact, .sortKeys = false }))
                    arguments = QString::fromUtf8(*text);
            calls.append(ToolCall { id.toString(), name.toString(), arguments });
        }
    }
    const QString stopText = reply.value(QLatin1String("stop_reason")).toString();
    ChatMessage answer;
    answer.role = ChatMessageRole::assistant;
    if (!texts.isEmpty())
        answer.content = texts.join(QLatin1Char('\n'));
    if (!calls.isEmpty())
        answer.toolCalls = calls;
    const StopReason stop = stopText == QLatin1String("tool_use") ? StopReason::toolUse
                          : stopText == QLatin1String("max_tokens") ? StopReason::maxTokens
                                                                    : StopReason::endTurn;
    return { answer, stop, reply.value(QLatin1String("model")).toString(), tokenCount(reply) };
}
