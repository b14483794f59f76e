#include "ai/aiexecutors.h"

#include "ai/aipromptexecutor.h"
#include "catalog/nodetypeids.h"
#include "engine/nodeexecutorregistry.h"

void registerAIExecutors(NodeExecutorRegistry& registry)
{
    registry.registerExecutor(NodeTypeID::aiPrompt, std::make_shared<AIPromptExecutor>());
}
