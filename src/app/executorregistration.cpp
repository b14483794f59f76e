#include "app/executorregistration.h"

#include "app/widgetpromptpresenter.h"
#include "agent/agentexecutor.h"
#include "ai/aiexecutors.h"
#include "catalog/builtinnodetypes.h"
#include "engine/nodeexecutorregistry.h"
#include "nodes/files/fileexecutors.h"
#include "nodes/logic/registerlogicexecutors.h"
#include "nodes/system/systemexecutors.h"
#include "platform/systemphotooriginalloader.h"

#include <mutex>

void registerAllNodeExecutors(NodeExecutorRegistry& registry, bool testRun, const AIProviderManager* providers)
{
    registerEngineExecutors(registry);
    registerAIExecutors(registry, providers);
    // Text recognition falls back to the photo library for a photo named only
    // by its library identifier: the same library the photo trigger watches.
    registerFileExecutors(registry, testRun, std::make_shared<const SystemPhotoOriginalLoader>());
    registerLogicExecutors(registry);
    registerSystemExecutors(registry, std::make_shared<WidgetPromptPresenter>(), testRun);
    registerAgentExecutors(registry, providers);
}

void registerApplicationRegistries(NodeExecutorRegistry& executors, bool testRun, const AIProviderManager* providers)
{
    static std::once_flag once;
    std::call_once(once, [&executors, testRun, providers] {
        ensureBuiltInNodeTypesRegistered();
        registerAllNodeExecutors(executors, testRun, providers);
    });
}
