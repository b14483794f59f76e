#include "agent/builtinagenttools.h"

#include "agent/applescripttools.h"
#include "agent/filetools.h"
#include "agent/runscripttool.h"
#include "agent/websearchtool.h"
#include "platform/applescriptrunner.h"
#include "platform/httpclient.h"
#include "platform/wallclock.h"

AgentToolEnvironment AgentToolEnvironment::system(const WallClock& clock)
{
    AgentToolEnvironment environment {
        .appleScript = std::make_shared<const SystemAppleScriptRunner>(),
        .searchServiceRoot = WebSearchTool::defaultServiceRoot(),
        .clock = clock,
    };
    environment.fetchAccess.client = std::make_shared<HttpClient>(HttpClient::Options { .keepCookies = true });
    environment.searchAccess.client = std::make_shared<HttpClient>(HttpClient::Options { .keepCookies = true });
    return environment;
}

AgentToolCatalog makeAgentTools(const AgentToolEnvironment& environment)
{
    const QList<std::shared_ptr<const AgentTool>> tools {
        std::make_shared<const ReadFileTool>(),
        std::make_shared<const WriteFileTool>(),
        std::make_shared<const ListDirectoryTool>(),
        std::make_shared<const RunScriptTool>(),
        std::make_shared<const AppleNotesTool>(environment.appleScript.shared()),
        std::make_shared<const AppleRemindersTool>(environment.appleScript.shared()),
        std::make_shared<const WebSearchTool>(environment.searchAccess, environment.searchServiceRoot, *environment.clock),
        std::make_shared<const WebFetchTool>(environment.fetchAccess),
    };
    AgentToolCatalog catalog;
    for (const auto& tool : tools)
        catalog.insert(tool->name(), tool);
    return catalog;
}

const AgentToolCatalog& builtInAgentTools()
{
    static const AgentToolCatalog catalog = makeAgentTools(AgentToolEnvironment::system(SystemClock::shared()));
    return catalog;
}
