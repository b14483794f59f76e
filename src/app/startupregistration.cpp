#include "app/startupregistration.h"

#include "ai/aiprovidermanager.h"
#include "app/executorregistration.h"
#include "nodes/files/pdfpageimagestore.h"
#include "nodes/system/notificationaction.h"
#include "nodes/system/userinputexecutor.h"
#include "triggers/triggercoordinator.h"

#include <QLoggingCategory>

AIProviderManager* registerStartupServices(NodeExecutorRegistry& executors, bool testRun)
{
    registerApplicationRegistries(executors, testRun);
    if (testRun)
        return nullptr;
    // Rendered PDF page images of earlier runs go at start, this run's at quit.
    PDFPageImageStore::purgeAll();
    // The AI providers are read once, from the secret service.
    AIProviderManager* providers = AIProviderManager::installShared();
    if (const auto message = providers->integrityFailureMessage())
        qWarning().noquote() << *message;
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
