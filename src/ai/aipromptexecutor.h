#pragma once

#include "ai/aiservicefactory.h"
#include "engine/nodeexecutor.h"

#include <memory>

class AIProviderManager;
class CredentialStore;
class HttpClient;
class WallClock;

// The executor of "ai.prompt": sends the node's rendered prompt, with an
// optional system prompt and images, to the user's AI provider and returns
// the answer. With an output schema the answer must be a JSON object that
// satisfies it; the model is then asked again, up to three more times, with
// what was wrong. Every run makes its own client; nothing is kept between
// runs, so one executor serves all nodes and runs at once.
class AIPromptExecutor final : public NodeExecutor {
public:
    struct Dependencies {
        // Used for every run instead of a provider record.
        std::shared_ptr<const AIService> serviceOverride;
        // Times the waits between attempts; the run's own clock when none.
        const WallClock* clock = nullptr;
        // The provider records; AIProviderManager::shared() when none.
        const AIProviderManager* providers = nullptr;
        // The API keys; the secret service when none.
        std::shared_ptr<const CredentialStore> credentials;
        AIProviderHosts hosts = AIProviderHosts::standard();
        // The application's HTTP client when none.
        std::shared_ptr<HttpClient> http;
    };

    // Retries a schema failure this many times after the first request.
    static constexpr int kSchemaCorrections = 3;
    // Attempts of one request while the provider fails retryably.
    static constexpr int kRequestAttempts = 3;

    // The application's executor: providers, keys and HTTP client of the process.
    AIPromptExecutor();
    explicit AIPromptExecutor(Dependencies dependencies);

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    Dependencies m_dependencies;
};
