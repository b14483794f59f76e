#include "triggers/triggerfactory.h"

#include "platform/systemphotooriginalloader.h"
#include "triggers/filewatchertrigger.h"
#include "triggers/monitortriggers.h"
#include "triggers/photolibrarytrigger.h"
#include "triggers/timertrigger.h"
#include "triggers/triggerservices.h"
#include "triggers/webhooktrigger.h"

std::unique_ptr<TriggerProtocol> makeTrigger(const WorkflowNodePtr& node, TriggerServices& services)
{
    if (!node)
        return nullptr;
    const QString type = node->typeID();
    const WallClock& clock = *services.clock;
    TimeoutScheduling& scheduler = *services.scheduler;
    if (type == u"trigger.file_changed")
        return std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::File, clock, scheduler);
    if (type == u"trigger.directory_changed")
        return std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::Directory, clock, scheduler);
    if (type == u"trigger.schedule")
        return std::make_unique<TimerTrigger>(*node, clock, scheduler);
    if (type == u"trigger.webhook")
        return std::make_unique<WebhookTrigger>(*node, *services.webhookServer, *services.preferences);
    if (type == u"trigger.resource_monitor" || type == u"emitter.resource_monitor")
        return std::make_unique<ResourceMonitorTrigger>(*node, clock, scheduler, services.procRoot, services.sysRoot);
    if (type == u"emitter.process")
        return std::make_unique<ProcessMonitorTrigger>(*node, clock, scheduler, services.procRoot);
    if (type == u"trigger.photo_added") {
        const QString library = SystemPhotoOriginalLoader::libraryFolder(*services.preferences);
        return std::make_unique<PhotoLibraryTrigger>(
            *node,
            std::make_unique<SystemPhotoLibraryObserver>(library, clock, scheduler, *services.preferences),
            std::make_unique<SystemPhotoOriginalLoader>(library), clock);
    }
    return nullptr;
}

std::unique_ptr<TriggerProtocol> makeSystemTrigger(const WorkflowNodePtr& node)
{
    return makeTrigger(node, TriggerServices::system());
}
