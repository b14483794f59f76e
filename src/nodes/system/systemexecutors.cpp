#include "nodes/system/systemexecutors.h"

#include "engine/nodeexecutorregistry.h"
#include "nodes/system/appleapplicationexecutors.h"
#include "nodes/system/apirequestexecutor.h"
#include "nodes/system/scriptexecutor.h"
#include "platform/applescriptrunner.h"
#include "platform/httpclient.h"

void registerSystemExecutors(NodeExecutorRegistry& registry)
{
    const auto appleScript = std::make_shared<const SystemAppleScriptRunner>();
    registry.registerExecutor(QStringLiteral("action.script"), std::make_shared<ScriptExecutor>());
    registry.registerExecutor(QStringLiteral("action.api_request"),
                              std::make_shared<APIRequestExecutor>(std::make_shared<HttpClient>()));
    registry.registerExecutor(QStringLiteral("action.apple_notes"), std::make_shared<AppleNotesExecutor>(appleScript));
    registry.registerExecutor(QStringLiteral("action.apple_reminders"),
                              std::make_shared<AppleRemindersExecutor>(appleScript));
    registry.registerExecutor(QStringLiteral("action.apple_music"), std::make_shared<AppleMusicExecutor>(appleScript));
}
