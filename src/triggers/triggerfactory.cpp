#include "triggers/triggerfactory.h"

#include "catalog/nodetypeids.h"
#include "platform/bluez.h"
#include "platform/systemphotooriginalloader.h"
#include "triggers/appeventtrigger.h"
#include "triggers/clipboardtrigger.h"
#include "triggers/deviceeventtrigger.h"
#include "triggers/filewatchertrigger.h"
#include "triggers/keyboardshortcuttrigger.h"
#include "triggers/monitortriggers.h"
#include "triggers/photolibrarytrigger.h"
#include "triggers/systemeventtrigger.h"
#include "triggers/systemsources.h"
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
    if (type == NodeTypeID::triggerFileChanged)
        return std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::File, clock, scheduler,
                                                    *services.fileWatches);
    if (type == NodeTypeID::triggerDirectoryChanged)
        return std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::Directory, clock, scheduler,
                                                    *services.fileWatches);
    if (type == NodeTypeID::triggerSchedule)
        return std::make_unique<TimerTrigger>(*node, clock, scheduler);
    if (type == NodeTypeID::triggerWebhook)
        return std::make_unique<WebhookTrigger>(*node, *services.webhookServer, *services.preferences);
    if (type == NodeTypeID::triggerResourceMonitor || type == NodeTypeID::emitterResourceMonitor)
        return std::make_unique<ResourceMonitorTrigger>(*node, clock, scheduler, services.procRoot, services.sysRoot);
    if (type == NodeTypeID::emitterProcess)
        return std::make_unique<ProcessMonitorTrigger>(*node, clock, scheduler, services.procRoot, services.applications);
    if (type == NodeTypeID::triggerClipboard && services.pasteboard)
        return std::make_unique<ClipboardTrigger>(*services.pasteboard, clock, scheduler);
    if (type == NodeTypeID::triggerAppEvent && services.applications)
        return std::make_unique<AppEventTrigger>(*node, *services.applications, clock);
    if (type == NodeTypeID::triggerKeyboardShortcut && services.hotKeys)
        return std::make_unique<KeyboardShortcutTrigger>(*node, *services.hotKeys, clock);
    if (type == NodeTypeID::triggerDeviceEvent)
        return std::make_unique<DeviceEventTrigger>(*node, clock, services.usbMonitors, services.displayMonitors);
    if (type == NodeTypeID::triggerSystemEvent) {
        const QString busAddress = services.systemBusAddress;
        SystemEventSources sources{clock, scheduler, busAddress, *services.colorScheme, services.networkMonitors,
                                   services.procRoot + QStringLiteral("/self/mountinfo"),
                                   [busAddress, &scheduler]() -> std::unique_ptr<BluetoothObserving> {
                                       return std::make_unique<SystemBluetoothObserver>(
                                           std::make_unique<BluetoothEventReducer>(scheduler), busAddress);
                                   }};
        return std::make_unique<SystemEventTrigger>(*node, std::move(sources));
    }
    if (type == NodeTypeID::triggerPhotoAdded) {
        const QString library = SystemPhotoOriginalLoader::libraryFolder(*services.preferences);
        return std::make_unique<PhotoLibraryTrigger>(
            *node,
            std::make_unique<SystemPhotoLibraryObserver>(library, clock, scheduler, *services.preferences,
                                                         *services.fileWatches),
            std::make_unique<SystemPhotoOriginalLoader>(library), clock);
    }
    return nullptr;
}
