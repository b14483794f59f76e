#include "nodes/system/systemexecutors.h"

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
#include "platform/appdatadirectory.h"
#include "platform/applescriptrunner.h"
#include "platform/bluez.h"
#include "platform/httpclient.h"
#include "platform/keepawakemanager.h"
#include "platform/permissionprober.h"
#include "platform/synthetickeyboard.h"

void registerSystemExecutors(NodeExecutorRegistry& registry, std::shared_ptr<UserPromptPresenting> prompts)
{
    const auto appleScript = std::make_shared<const SystemAppleScriptRunner>();
    registry.registerExecutor(QStringLiteral("action.script"), std::make_shared<ScriptExecutor>());
    registry.registerExecutor(QStringLiteral("action.api_request"),
                              std::make_shared<APIRequestExecutor>(std::make_shared<HttpClient>()));
    registry.registerExecutor(QStringLiteral("action.apple_notes"), std::make_shared<AppleNotesExecutor>(appleScript));
    registry.registerExecutor(QStringLiteral("action.apple_reminders"),
                              std::make_shared<AppleRemindersExecutor>(appleScript));
    registry.registerExecutor(QStringLiteral("action.apple_music"), std::make_shared<AppleMusicExecutor>(appleScript));

    const auto prober = std::make_shared<const SystemPermissionProber>();
    const auto opener = std::make_shared<SystemDesktopOpener>();
    const bool testRun = isRunningTests();
    registry.registerExecutor(QStringLiteral("action.notification"),
                              std::make_shared<NotificationActionExecutor>(prober, DesktopNotifications::shared()));
    const std::shared_ptr<KeepAwakeManager> keepAwake = KeepAwakeManager::shared();
    registry.registerExecutor(QStringLiteral("action.keep_awake"), std::make_shared<KeepAwakeExecutor>(keepAwake));
    registry.registerExecutor(QStringLiteral("action.allow_sleep"), std::make_shared<AllowSleepExecutor>(keepAwake));
    registry.registerExecutor(QStringLiteral("action.user_input"),
                              std::make_shared<UserInputExecutor>(std::move(prompts), testRun));
    registry.registerExecutor(QStringLiteral("action.copy_to_clipboard"),
                              std::make_shared<CopyToClipboardExecutor>(std::make_shared<SystemClipboard>()));
    registry.registerExecutor(QStringLiteral("action.open_url"), std::make_shared<OpenURLExecutor>(opener, testRun));
    registry.registerExecutor(QStringLiteral("action.bluetooth_scan"),
                              std::make_shared<BluetoothScanExecutor>(prober, std::make_shared<SystemBluetoothSnapshot>()));
    registry.registerExecutor(QStringLiteral("action.simulate_keys"),
                              std::make_shared<SimulateKeyPressExecutor>(prober, std::make_shared<XTestKeyEventPoster>()));
}
