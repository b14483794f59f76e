#include "ai/aiexecutors.h"

#include "ai/aipromptexecutor.h"
#include "catalog/nodetypeids.h"
#include "engine/nodeexecutorregistry.h"
#include "store/keychainstrings.h"
#include "platform/httpclient.h"

void registerAIExecutors(NodeExecutorRegistry& registry)
{
    // The executors are registered once per process, before the
    // application's provider manager exists: each run looks that up then.
    AIPromptExecutor::Dependencies dependencies{
        .credentials = std::make_shared<const KeychainCredentialStore>(),
        .http = HttpClient::shared(),
    };
    registry.registerExecutor(NodeTypeID::aiPrompt, std::make_shared<AIPromptExecutor>(std::move(dependencies)));
}
