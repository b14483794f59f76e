#include "app/startupregistration.h"

#include "ai/aiprovidermanager.h"
#include "app/executorregistration.h"
#include "nodes/files/pdfpageimagestore.h"
#include "nodes/system/notificationaction.h"
#include "nodes/system/userinputexecutor.h"
#include "triggers/triggercoordinator.h"

AIProviderManager* registerStartupServices(NodeExecutorRegistry& executors, bool testRun)
{
    // The AI providers are read from the secret service on first use, which
    // the application makes once its first window is up. A test run has
    // none: nothing it does reaches the user's keyring.
    AIProviderManager* providers = testRun ? nullptr : AIProviderManager::application();
    registerApplicationRegistries(executors, testRun, providers);
    if (testRun)
        return nullptr;
    // Rendered PDF page images of earlier runs go at start, this run's at quit.
    PDFPageImageStore::purgeAll();
    // Clicks on the flows' notifications open their targets from now on.
    NotificationDelegate::installShared();
    return providers;
}

void armFlowsOnLaunch(TriggerCoordinator& coordinator)
{
    // Every enabled flow with working triggers runs by itself from now on,
    // unless the user switched all triggers off.
    // Switching a flow off forgets the answers the user input nodes remembered.
    coordinator.answerCacheReset = &UserInputExecutor::resetAnswerCaches;
    coordinator.armAllOnLaunch();
}
