#pragma once

#include "ai/aihttp.h"
#include "ai/aiservice.h"

// The client of Anthropic's Messages interface.
class AnthropicService final : public AIService {
public:
    // `messagesURL` is the full URL of the Messages endpoint.
    AnthropicService(QString messagesURL, QString apiKey, AIConnection connection);

    AICompletionResult complete(const AICompletionRequest& request) const override;
    ChatCompletionResponse chat(const ChatCompletionRequest& request) const override;
    QStringList listModels() const override;

    static const QStringList& modelList();

private:
    QJsonObject post(const JsonValue& body, std::chrono::seconds timeout) const;

    QString m_url;
    QString m_apiKey;
    AIConnection m_connection;
};
