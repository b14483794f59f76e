#include "app/appservices.h"
#include "store/unstorededits.h"

#include "catalog/nodetyperegistry.h"
#include "engine/breakpointtable.h"
#include "engine/runlauncher.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/selfeventsuppressor.h"
#include "triggers/filewatchhub.h"
#include "engine/subflowplayback.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "mcp/mcpconcretetoolrunner.h"
#include "mcp/mcpserver.h"
#include "platform/backgroundqueue.h"
#include "mcp/mcptokenstore.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "platform/httpclient.h"
#include "platform/keepawakemanager.h"
#include "platform/mainthreadcall.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/viewers/filelogstore.h"
#include "triggers/appeventtrigger.h"
#include "triggers/clipboardtrigger.h"
#include "triggers/deviceeventtrigger.h"
#include "triggers/hotkeys.h"
#include "triggers/systemsources.h"
#include "ui/common/sharedflowlist.h"
#include "ui/library/flowimportdesk.h"

AppServices::AppServices(Options options)
    : m_testRun(options.testRun), m_preferences(Preferences::shared()),
      m_notifications(NotificationCenter::defaultCenter()), m_types(NodeTypeRegistry::shared()),
      m_executors(NodeExecutorRegistry::shared()), m_database(DatabaseManager::shared()),
      m_executions(ExecutionStore::shared()), m_breakpoints(BreakpointTable::shared()),
      m_logViewers(LogViewerStore::shared()), m_timeSeries(TimeSeriesStore::shared()),
      m_fileLogs(FileLogStore::shared()), m_playback(SubflowPlaybackSink::shared()), m_keepAwake(KeepAwakeManager::shared()), m_pool(WorkerPool::shared()),
      m_loopBreaker(TriggerLoopBreaker::shared()), m_suppressor(SelfEventSuppressor::shared()),
      m_uiClock(UiClock::system()), m_scheduler(std::move(options.scheduler))
{
    Q_ASSERT(m_scheduler);
    m_http = std::make_shared<HttpClient>();
    m_store = std::make_unique<WorkflowStore>(m_database);
    m_runs = std::make_unique<RunRegistry>(m_clock);
    m_editorRuns = std::make_unique<RunLauncher>(RunLauncher::Dependencies{
        .runs = m_executions,
        .registry = m_runs.get(),
        .notifications = m_notifications,
        .engine = engine(),
    });
    m_unstored = std::make_unique<UnstoredEdits>(*m_scheduler, m_database, m_liveFlows);
    m_previewCache = std::make_unique<PreviewFlowCache>(m_database, m_notifications, m_liveFlows, m_scheduler.get(),
                                                        m_unstored.get());
    m_copyToasts = std::make_unique<CopyToastManager>(UiClock{m_uiClock.now, m_scheduler.get()});
    m_imports = std::make_unique<FlowImportDesk>();

    m_webhooks = std::make_unique<WebhookServer>(m_clock, *m_scheduler);
    m_fileWatches = std::make_unique<FileWatchHub>();
    m_triggerServices = std::make_unique<TriggerServices>(TriggerServices{
        .clock = m_clock,
        .scheduler = *m_scheduler,
        .preferences = m_preferences,
        .webhookServer = *m_webhooks,
        .colorScheme = *options.colorScheme,
        .fileWatches = *m_fileWatches,
        .pasteboard = systemPasteboard(),
        .hotKeys = SharedHotKeyManager::shared(),
        .applications = SystemApplicationWatcher::shared(),
        .networkMonitors = [] { return std::make_unique<QtNetworkPathMonitor>(); },
        .usbMonitors = [] { return std::make_unique<UdevUsbMonitor>(); },
        .displayMonitors = [] { return std::make_unique<ScreenDisplayMonitor>(); },
    });
    TriggerServices& triggers = *m_triggerServices;

    TriggerCoordinator::Dependencies deps{
        .store = *m_store,
        .executions = m_executions,
        .registry = *m_runs,
        .preferences = m_preferences,
        .executors = m_executors,
        .types = m_types,
        .clock = m_clock,
        .scheduler = *m_scheduler,
        .loopBreaker = m_loopBreaker,
        .suppressor = m_suppressor,
        .notifications = m_notifications,
        .triggerFactory = [&triggers](const WorkflowNodePtr& node) { return makeTrigger(node, triggers); },
        .engine = engine(),
    };
    m_coordinator = std::make_unique<TriggerCoordinator>(std::move(deps));

    MCPServer::Dependencies mcp{
        .clock = m_clock,
        .scheduler = *m_scheduler,
        .runner = std::make_shared<MCPConcreteToolRunner>(*m_store, m_executions, m_types,
                                                          MCPConcreteToolRunner::coordinatorRun(*m_coordinator)),
        .agentRunsEnabled = [coordinator = m_coordinator.get()] { return coordinator->agentRunsEnabled(); },
        .tokens = MCPTokenStore::application(),
        // A test run that turns agent access on listens on a free port, so
        // test processes running side by side never meet.
        .port = m_testRun ? quint16(0) : MCPServer::defaultPort,
    };
    m_mcp = std::make_unique<MCPServer>(std::move(mcp));
    m_reads = std::make_unique<BackgroundQueue>(QStringLiteral("ui-reads"), 4);
    m_flowWrites = std::make_unique<BackgroundQueue>(QStringLiteral("flow-writes"), 1);
    m_historyReads = std::make_unique<BackgroundQueue>(QStringLiteral("run-history-reads"), 1);
    m_flowList = std::make_unique<SharedFlowList>(SharedFlowList::Dependencies{
        .read = [store = m_store.get()]() -> std::expected<QList<WorkflowSnapshot>, QString> {
            auto flows = store->loadAllSnapshots();
            if (!flows)
                return std::unexpected(flows.error().errorDescription());
            return std::move(*flows);
        },
        .reads = *m_reads,
        .notifications = m_notifications,
    });
}

void AppServices::beginQuit()
{
    if (std::exchange(m_quitBegun, true))
        return;
    // The runs going now are stopped first, so a run whose request the quit
    // cancels below ends as stopped rather than failed. Both launchers are
    // given the same deadline for what starts from here on: their waits run
    // side by side.
    const auto deadline = std::chrono::steady_clock::now() + kQuitRunGrace;
    m_editorRuns->beginQuit(deadline);
    m_coordinator->beginQuit(deadline);
    // Every transfer of the process, whoever made its client (the API
    // request node's, the agent's web tools'), is cancelled, and nothing is
    // sent while the quit lasts.
    HttpClient::beginProcessQuit();
    m_http->shutDown();
    // The installed application's model lists, provider forms and AI nodes
    // send through the process-wide client: its requests end too, so a
    // provider that never answers cannot hold the quit. A test run leaves it
    // to the other applications the test process makes after this one.
    if (!m_testRun)
        HttpClient::shared()->shutDown();
    m_webhooks->stopAccepting();
    // The event loop may have ended: the hand-overs of what the webhook
    // server answered 200 (server to trigger, trigger to coordinator) run
    // here, and the coordinator starts their runs.
    runQueuedMainThreadWork();
}

AppServices::~AppServices()
{
    // Nothing more is accepted, and what was is on its way to be stored.
    // Then the screens' reads, which use everything here. Then the servers:
    // the MCP server's requests may be waiting for the coordinator, and the
    // coordinator's triggers are registered with the webhook server. The
    // coordinator's headless runs and the editors' runs are waited for
    // (stopped if they take long) and stored while all they use is here.
    beginQuit();
    m_reads->close();
    m_flowWrites->close();
    m_historyReads->close();
    m_mcp.reset();
    m_coordinator.reset();
    m_editorRuns.reset();
    m_webhooks.reset();
    // A process that goes on after this quit (a test's next application)
    // sends again.
    HttpClient::endProcessQuit();
}

WorkflowEngine::Dependencies AppServices::engine() const
{
    return WorkflowEngine::Dependencies{
        .pool = m_pool, .loopBreaker = m_loopBreaker, .types = m_types, .executors = m_executors, .clock = m_clock};
}

WorkflowViewModel::Dependencies AppServices::editorModel() const
{
    return WorkflowViewModel::Dependencies{
        .executions = m_executions,
        .historyReads = *m_historyReads,
        .registry = *m_runs,
        .executors = m_executors,
        .types = m_types,
        .clock = m_clock,
        .scheduler = *m_scheduler,
        .keepAwake = m_keepAwake,
        .notifications = m_notifications,
        .previewCache = *m_previewCache,
        .viewers = viewers(),
        .breakpoints = m_breakpoints,
        .playback = m_playback,
        .engine = engine(),
        .launcher = *m_editorRuns,
    };
}
