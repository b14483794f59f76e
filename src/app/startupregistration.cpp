#include "app/startupregistration.h"

#include "ai/aiprovidermanager.h"
#include "app/executorregistration.h"
#include "nodes/files/pdfpageimagestore.h"
#include "platform/appdatadirectory.h"
#include "triggers/triggercoordinator.h"

#include <QLoggingCategory>

void registerStartupServices()
{
    registerApplicationRegistries();
    if (isRunningTests())
        return;
    // Rendered PDF page images of earlier runs go at start, this run's at quit.
    PDFPageImageStore::purgeAll();
    // The AI providers are read once, from the secret service.
    AIProviderManager* providers = AIProviderManager::installShared();
    if (const auto message = providers->integrityFailureMessage())
        qWarning().noquote() << *message;
}

void armFlowsOnLaunch()
{
    // Every enabled flow with working triggers runs by itself from now on,
    // unless the user switched all triggers off.
    TriggerCoordinator::shared().armAllOnLaunch();
}
