#pragma once

#include "model/jsonwriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The provider-neutral request and reply values of every AI call. Only the
// clients know a wire format.

struct AIImage {
    QByteArray data;   // the encoded image file
    QString mediaType; // "image/png", "image/jpeg", …
    bool operator==(const AIImage&) const = default;
};

struct AICompletionRequest {
    QString prompt;
    std::optional<QString> systemPrompt;
    QString model;
    double temperature = 0.7;
    std::optional<qint64> maxTokens;
    QList<AIImage> images;
};

struct AICompletionResult {
    QString text;
    QString model;
    std::optional<qint64> tokensUsed;
    bool operator==(const AICompletionResult&) const = default;
};

enum class ChatMessageRole { system, user, assistant, tool };
QString chatMessageRoleRawValue(ChatMessageRole role);

struct ToolCall {
    QString id;
    QString name;
    QString argumentsJSON; // as the model wrote it, possibly malformed
    bool operator==(const ToolCall&) const = default;
};

struct ChatMessage {
    ChatMessageRole role = ChatMessageRole::user;
    std::optional<QString> content;
    std::optional<QList<ToolCall>> toolCalls;
    std::optional<QString> toolCallID;
    bool operator==(const ChatMessage&) const = default;
};

struct ToolDefinition {
    QString name;
    QString description;
    JsonValue parameters; // a JSON Schema object
};

struct ToolChoice {
    enum class Kind { automatic, none, required, specific };
    Kind kind = Kind::automatic;
    QString toolName; // for specific
};

struct ChatCompletionRequest {
    QList<ChatMessage> messages;
    QString model;
    double temperature = 0.7;
    std::optional<qint64> maxTokens;
    std::optional<QList<ToolDefinition>> tools;
    std::optional<ToolChoice> toolChoice;
};

enum class StopReason { endTurn, toolUse, maxTokens };

struct ChatCompletionResponse {
    ChatMessage message;
    StopReason stopReason = StopReason::endTurn;
    QString model;
    std::optional<qint64> tokensUsed;
    bool operator==(const ChatCompletionResponse&) const = default;
};
