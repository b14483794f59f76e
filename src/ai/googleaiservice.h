#pragma once

#include "ai/aihttp.h"
#include "ai/aiservice.h"

// The client of Google's generate-content interface (completions only).
class GoogleAIService final : public AIService {
public:
    GoogleAIService(QString baseURL, QString apiKey, AIConnection connection);

    AICompletionResult complete(const AICompletionRequest& request) const override;
    ChatCompletionResponse chat(const ChatCompletionRequest& request) const override;
    QStringList listModels() const override;

private:
    QString m_baseURL;
    QString m_apiKey;
    AIConnection m_connection;
};
