#include "app/startupregistration.h"

#include "app/executorregistration.h"
#include "triggers/triggercoordinator.h"

void registerStartupServices()
{
    registerApplicationRegistries();
}

void armFlowsOnLaunch()
{
    // Every enabled flow with working triggers runs by itself from now on,
    // unless the user switched all triggers off.
    TriggerCoordinator::shared().armAllOnLaunch();
}
