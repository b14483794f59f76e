#include "ai/aiexecutors.h"

#include "ai/aipromptexecutor.h"
#include "catalog/nodetypeids.h"
#include "engine/nodeexecutorregistry.h"
#include "store/keychainstrings.h"
#include "platform/httpclient.h"

void registerAIExecutors(NodeExecutorRegistry& registry, const AIProviderManager* providers)
{
    AIPromptExecutor::Dependencies dependencies{
        .providers = providers,
        .credentials = std::make_shared<const KeychainCredentialStore>(),
        .http = HttpClient::shared(),
    };
    registry.registerExecutor(NodeTypeID::aiPrompt, std::make_shared<AIPromptExecutor>(std::move(dependencies)));
}
