#include "ai/aiexecutors.h"

#include "ai/aipromptexecutor.h"
#include "engine/nodeexecutorregistry.h"

void registerAIExecutors(NodeExecutorRegistry& registry)
{
    registry.registerExecutor(QStringLiteral("ai.prompt"), std::make_shared<AIPromptExecutor>());
}
