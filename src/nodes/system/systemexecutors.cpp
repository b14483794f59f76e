#include "nodes/system/systemexecutors.h"

#include "catalog/nodetypeids.h"
#include "engine/nodeexecutorregistry.h"
#include "nodes/system/appleapplicationexecutors.h"
#include "nodes/system/apirequestexecutor.h"
#include "nodes/system/bluetoothscanexecutor.h"
#include "nodes/system/copytoclipboardexecutor.h"
#include "nodes/system/keepawakeexecutors.h"
#include "nodes/system/notificationaction.h"
#include "nodes/system/openurlexecutor.h"
#include "nodes/system/scriptexecutor.h"
#include "nodes/system/simulatekeypressexecutor.h"
#include "nodes/system/userinputexecutor.h"
#include "platform/applescriptrunner.h"
#include "platform/bluez.h"
#include "platform/httpclient.h"
#include "platform/keepawakemanager.h"
#include "platform/permissionprober.h"
#include "platform/synthetickeyboard.h"

void registerSystemExecutors(NodeExecutorRegistry& registry, std::shared_ptr<UserPromptPresenting> prompts,
                             bool testRun)
{
    const auto appleScript = std::make_shared<const SystemAppleScriptRunner>();
    registry.registerExecutor(NodeTypeID::actionScript, std::make_shared<ScriptExecutor>());
    registry.registerExecutor(NodeTypeID::actionApiRequest,
                              std::make_shared<APIRequestExecutor>(std::make_shared<HttpClient>()));
    registry.registerExecutor(NodeTypeID::actionAppleNotes, std::make_shared<AppleNotesExecutor>(appleScript));
    registry.registerExecutor(NodeTypeID::actionAppleReminders,
                              std::make_shared<AppleRemindersExecutor>(appleScript));
    registry.registerExecutor(NodeTypeID::actionAppleMusic, std::make_shared<AppleMusicExecutor>(appleScript));

    const auto prober = std::make_shared<const SystemPermissionProber>();
    const auto opener = std::make_shared<SystemDesktopOpener>();
    registry.registerExecutor(NodeTypeID::actionNotification,
                              std::make_shared<NotificationActionExecutor>(prober, DesktopNotifications::shared()));
    const std::shared_ptr<KeepAwakeManager> keepAwake = KeepAwakeManager::shared();
    registry.registerExecutor(NodeTypeID::actionKeepAwake, std::make_shared<KeepAwakeExecutor>(keepAwake));
    registry.registerExecutor(NodeTypeID::actionAllowSleep, std::make_shared<AllowSleepExecutor>(keepAwake));
    registry.registerExecutor(NodeTypeID::actionUserInput,
                              std::make_shared<UserInputExecutor>(std::move(prompts), testRun));
    registry.registerExecutor(NodeTypeID::actionCopyToClipboard,
                              std::make_shared<CopyToClipboardExecutor>(std::make_shared<SystemClipboard>()));
    registry.registerExecutor(NodeTypeID::actionOpenUrl, std::make_shared<OpenURLExecutor>(opener, testRun));
    registry.registerExecutor(
        NodeTypeID::actionBluetoothScan,
        std::make_shared<BluetoothScanExecutor>(prober, std::make_shared<SystemBluetoothSnapshot>()));
    registry.registerExecutor(
        NodeTypeID::actionSimulateKeys,
        std::make_shared<SimulateKeyPressExecutor>(prober, std::make_shared<XTestKeyEventPoster>()));
}
