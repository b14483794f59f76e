#pragma once

#include "ai/aihttp.h"
#include "ai/aiservice.h"

#include <memory>

class VisionCapabilityCache;

// The client of a local Ollama model server (completions, model list and
// vision probe; no chat with tools).
class OllamaService final : public AIService {
public:
    OllamaService(QString baseURL, AIConnection connection, std::shared_ptr<VisionCapabilityCache> cache);

    AICompletionResult complete(const AICompletionRequest& request) const override;
    ChatCompletionResponse chat(const ChatCompletionRequest& request) const override;
    QStringList listModels() const override;
    std::optional<bool> supportsVision(const QString& model) const override;

    // Prompt and system characters over three plus the output cap (or 2048),
    // kept within 4096 to 32768.
    static qint64 contextSize(const AICompletionRequest& request);

private:
    QString m_baseURL;
    AIConnection m_connection;
    std::shared_ptr<VisionCapabilityCache> m_cache;
};

