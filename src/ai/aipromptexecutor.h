#pragma once

#include "ai/aiservicefactory.h"
#include "engine/nodeexecutor.h"
#include "platform/optionalservice.h"
#include "platform/requiredshared.h"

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
        // Used for every run instead of a provider record. Optional by
        // design: without it, every run makes a client for its node's provider.
        OptionalShared<const AIService> serviceOverride;
        // Times the waits between attempts. Optional by design: without it,
        // the run's own clock.
        OptionalService<const WallClock> clock;
        // The provider records. Optional by design: without them (a test run
        // of the application), no node finds a provider.
        OptionalService<const AIProviderManager> providers;
        // The API keys, read afresh for every run's client.
        RequiredShared<const CredentialStore> credentials;
        AIProviderHosts hosts = AIProviderHosts::standard();
        // The HTTP client of every run's requests.
        RequiredShared<HttpClient> http;
    };

    // Retries a schema failure this many times after the first request.
    static constexpr int kSchemaCorrections = 3;
    // Attempts of one request while the provider fails retryably.
    static constexpr int kRequestAttempts = 3;

    explicit AIPromptExecutor(Dependencies dependencies);

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    Dependencies m_dependencies;
};
