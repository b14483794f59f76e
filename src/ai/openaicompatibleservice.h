#pragma once

#include "ai/aihttp.h"
#include "ai/aiservice.h"

#include <QList>
#include <QPair>

#include <memory>

class VisionCapabilityCache;

// The client of every server that speaks the OpenAI interface: OpenAI,
// OpenRouter, LM Studio and other compatible servers. complete() and chat()
// pick the chat-completions, Responses or legacy completions endpoint by the
// model's name and fall back once when the server's refusal points elsewhere.
class OpenAICompatibleService final : public AIService {
public:
    struct Settings {
        QString baseURL; // endpoint paths are appended as text
        std::optional<QString> apiKey;
        QList<QPair<QString, QString>> extraHeaders;
        bool probesLMStudioCapabilities = false;
        // Model listings on a base URL holding this domain keep chat models only.
        QString openAIDomain;
    };

    OpenAICompatibleService(Settings settings, AIConnection connection, std::shared_ptr<VisionCapabilityCache> cache);

    AICompletionResult complete(const AICompletionRequest& request) const override;
    ChatCompletionResponse chat(const ChatCompletionRequest& request) const override;
    QStringList listModels() const override;
    std::optional<bool> supportsVision(const QString& model) const override;

    AICompletionResult completeViaChatCompletions(const AICompletionRequest& request, bool sendsTemperature,
                                                  bool usesMaxCompletionTokens) const;
    ChatCompletionResponse chatViaChatCompletions(const ChatCompletionRequest& request, bool sendsTemperature,
                                                  bool usesMaxCompletionTokens) const;
    AICompletionResult completeViaResponses(const AICompletionRequest& request) const;
    ChatCompletionResponse chatViaResponses(const ChatCompletionRequest& request) const;
    AICompletionResult completeViaLegacyCompletions(const AICompletionRequest& request) const;

    // o1, o3-mini, gpt-5 (not gpt-5-chat), anything with "codex".
    static bool isReasoningModel(const QString& model);
    static bool isChatModelID(const QString& model);
    static JsonValue chatCompletionsMessage(const ChatMessage& message);
    // The chat-completions body of a chat turn, and the reading of its reply.
    static JsonValue chatCompletionsBody(const ChatCompletionRequest& request, bool sendsTemperature,
                                         bool usesMaxCompletionTokens);
    static ChatCompletionResponse readChatCompletionsReply(const QJsonObject& reply, const QString& model);
    static std::optional<ToolCall> parseChatCompletionsToolCall(const QJsonObject& object);
    static QString responsesOutputText(const QJsonObject& reply);
    static bool lmStudioEntryMatches(const QJsonObject& entry, const QString& model);

private:
    HttpHeaders headers(bool post) const;
    QJsonObject post(const QString& path, const JsonValue& body, std::chrono::seconds timeout) const;
    std::optional<QJsonObject> fetchLMStudioModelEntry(const QString& path, const QString& model) const;

    Settings m_settings;
    AIConnection m_connection;
    std::shared_ptr<VisionCapabilityCache> m_cache;
};
