#pragma once

#include "ai/aichat.h"

#include <QStringList>

#include <optional>

// The one protocol of every provider client. Calls block the calling worker
// thread until the reply is in and throw on failure: AIExecutionError for a
// failure at the provider, AITransportError for the transport (the retry rule
// reads both), AIReplyFormatError for a body that is not JSON.
class AIService {
public:
    virtual ~AIService() = default;
    virtual AICompletionResult complete(const AICompletionRequest& request) const = 0;
    virtual ChatCompletionResponse chat(const ChatCompletionRequest& request) const = 0;
    virtual QStringList listModels() const = 0;
    // True or false when the client can tell whether the model takes images;
    // none when it cannot. Never throws.
    virtual std::optional<bool> supportsVision(const QString& model) const { return std::nullopt; }
};
