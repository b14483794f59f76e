#pragma once

#include "engine/runregistry.h"
#include "model/docsserver.h"
#include "platform/colorschemeprovider.h"
#include "platform/required.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/liveflows.h"
#include "store/previewflowcache.h"
#include "store/unstorededits.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"
#include "triggers/triggerservices.h"
#include "triggers/webhookserver.h"
#include "ui/common/copytoastmanager.h"
#include "ui/editor/workflowviewmodel.h"

#include <chrono>
#include <memory>

class BackgroundQueue;
class BreakpointTable;
class DatabaseManager;
class ExecutionStore;
class FileLogStore;
class FlowImportDesk;
class HttpClient;
class KeepAwakeManager;
class LogViewerStore;
class MCPServer;
class NodeExecutorRegistry;
class NodeTypeRegistry;
class NotificationCenter;
class Preferences;
class RunLauncher;
class FileWatchHub;
class SelfEventSuppressor;
class SharedFlowList;
class SubflowPlaybackSink;
class TimeSeriesStore;
class TriggerLoopBreaker;
class WorkerPool;

// The services of the application, built once by its root and handed to the
// screens, models, the coordinator and the servers by reference. Members are
// declared in the order they are built, so they are destroyed in reverse:
// the servers and the coordinator (with what they scheduled) go before the
// stores, registry and scheduler they use.
//
// A few services stay process-wide and are only referenced here: the node
// executors, registered once in the process-wide executor registry, write to
// them from run threads no owner can reach (the database and run history for
// a sub-flow's child runs, the viewer stores, the breakpoint table, the
// sub-flow preview sink, the loop breaker and self-event suppressor, the
// keep-awake manager, the worker pool, the preferences and the notification
// centre).
class AppServices {
public:
    struct Options {
        // The test flag, read once by the caller: nothing then listens or
        // reaches outside the process.
        bool testRun = false;
        // The scheduler of every timer the services set.
        std::unique_ptr<TimeoutScheduling> scheduler;
        // The triggers' appearance (the desktop's colour scheme).
        Required<ColorSchemeProvider> colorScheme;
    };

    explicit AppServices(Options options);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    bool testRun() const { return m_testRun; }

    // How long runs started once the quit has begun (the events the webhook
    // listener accepted just before) may go on before they are stopped.
    static constexpr std::chrono::milliseconds kQuitRunGrace{300};

    // The start of a quit, before anything waits for a queue, a pool or a
    // run: the runs going in both launchers are stopped (stored as
    // stopped), and what starts later has one shared deadline; every
    // transfer of the process, whoever made its client, is cancelled and
    // nothing more is sent until the services are gone, so no pool or run
    // waits for a server; the webhook
    // listener stops accepting (a later connection is refused, never
    // answered 200); and every event it accepted is handed on now, through
    // the main-thread queue, to the coordinator and its run, which is stored
    // before the coordinator goes. Once; later calls do nothing. The
    // application calls it as it quits; the destructor, for owners that go
    // without quitting.
    void beginQuit();

    Preferences& preferences() const { return m_preferences; }
    NotificationCenter& notifications() const { return m_notifications; }
    // The clock and timer of the windows' short effects (pulses, slides,
    // toasts), handed to every screen that animates.
    UiClock uiClock() const { return m_uiClock; }
    const NodeTypeRegistry& types() const { return m_types; }
    // Filled once at start-up (registerStartupServices), read by every run.
    NodeExecutorRegistry& executors() const { return m_executors; }
    DatabaseManager& database() const { return m_database; }
    ExecutionStore& executions() const { return m_executions; }
    BreakpointTable& breakpoints() const { return m_breakpoints; }
    LogViewerStore& logViewers() const { return m_logViewers; }
    TimeSeriesStore& timeSeries() const { return m_timeSeries; }
    FileLogStore& fileLogs() const { return m_fileLogs; }
    ViewerStores viewers() const { return ViewerStores{m_logViewers, m_fileLogs, m_timeSeries}; }
    SubflowPlaybackSink& playback() const { return m_playback; }
    const std::shared_ptr<KeepAwakeManager>& keepAwake() const { return m_keepAwake; }
    WorkerPool& pool() const { return m_pool; }

    const WallClock& clock() const { return m_clock; }
    TimeoutScheduling& scheduler() const { return *m_scheduler; }
    WorkflowStore& store() const { return *m_store; }
    RunRegistry& runs() const { return *m_runs; }
    // The one live object per flow that the library, the editors and the
    // preview cache share.
    LiveFlows& liveFlows() const { return m_liveFlows; }
    PreviewFlowCache& previewCache() const { return *m_previewCache; }
    // The live flows holding an edit the store has not taken, tried again
    // until stored; a quit asks while one is there.
    UnstoredEdits& unstoredEdits() const { return *m_unstored; }
    CopyToastManager& copyToasts() const { return *m_copyToasts; }
    // The one way in for flows read from files outside the library (files
    // the desktop opens, the other flows of a file an editor imports, files
    // dropped on a library screen): one library screen takes them.
    FlowImportDesk& imports() const { return *m_imports; }
    // The HTTP client of the application's own requests (the update feed,
    // the flow builder's), cancelled as the application quits.
    const std::shared_ptr<HttpClient>& http() const { return m_http; }
    // Where the help pages are served (the help-pages server sets its port).
    DocsServer& docs() const { return m_docs; }
    TriggerServices& triggerServices() const { return *m_triggerServices; }
    WebhookServer& webhooks() const { return *m_webhooks; }
    FileWatchHub& fileWatches() const { return *m_fileWatches; }
    TriggerCoordinator& coordinator() const { return *m_coordinator; }
    MCPServer& mcp() const { return *m_mcp; }
    // The screens' reads that may run side by side (model lists, flow lists,
    // file scans) and the one-off jobs of start-up. Closed when the
    // application quits: nothing new starts then, and what runs is waited
    // for before the services it uses go.
    BackgroundQueue& reads() const { return *m_reads; }
    // The flow store's one ordered writer for the writes the screens make (a
    // flow's agent exposure from the settings and from its inspector, the
    // library's saves, flags and folders): two quick flips are stored in the
    // order made.
    BackgroundQueue& flowWrites() const { return *m_flowWrites; }
    // The editors' run history reads (pages, counts, spilled data): one
    // thread, so a count asked after a page is read behind it.
    BackgroundQueue& historyReads() const { return *m_historyReads; }
    // The stored flows as the screens that list them share them (the
    // library, the tray popover, the agents' exposure list, the sub-flow
    // pickers), read on `reads()`.
    SharedFlowList& flowList() const { return *m_flowList; }

    // The engine dependencies every run of the application uses.
    WorkflowEngine::Dependencies engine() const;
    // An editor model's services (paced runs; no arming or confirmations,
    // which the window adds).
    WorkflowViewModel::Dependencies editorModel() const;

private:
    bool m_testRun;
    bool m_quitBegun = false;
    Preferences& m_preferences;
    NotificationCenter& m_notifications;
    const NodeTypeRegistry& m_types;
    NodeExecutorRegistry& m_executors;
    DatabaseManager& m_database;
    ExecutionStore& m_executions;
    BreakpointTable& m_breakpoints;
    LogViewerStore& m_logViewers;
    TimeSeriesStore& m_timeSeries;
    FileLogStore& m_fileLogs;
    SubflowPlaybackSink& m_playback;
    std::shared_ptr<KeepAwakeManager> m_keepAwake;
    WorkerPool& m_pool;
    TriggerLoopBreaker& m_loopBreaker;
    SelfEventSuppressor& m_suppressor;

    SystemClock m_clock;
    UiClock m_uiClock;
    mutable DocsServer m_docs;
    std::shared_ptr<HttpClient> m_http;
    std::unique_ptr<TimeoutScheduling> m_scheduler;
    std::unique_ptr<WorkflowStore> m_store;
    std::unique_ptr<RunRegistry> m_runs;
    // The editors' runs, which outlive the editor that started them: a run
    // is saved and ended whatever happens to its screen.
    std::unique_ptr<RunLauncher> m_editorRuns;
    mutable LiveFlows m_liveFlows;
    // Before the preview cache, which hands it what it could not store.
    std::unique_ptr<UnstoredEdits> m_unstored;
    std::unique_ptr<PreviewFlowCache> m_previewCache;
    std::unique_ptr<CopyToastManager> m_copyToasts;
    std::unique_ptr<FlowImportDesk> m_imports;
    std::unique_ptr<TriggerServices> m_triggerServices;
    std::unique_ptr<WebhookServer> m_webhooks;
    std::unique_ptr<FileWatchHub> m_fileWatches;
    std::unique_ptr<TriggerCoordinator> m_coordinator;
    std::unique_ptr<MCPServer> m_mcp;
    // Last, so they go first: their jobs use what is declared above.
    std::unique_ptr<BackgroundQueue> m_reads;
    std::unique_ptr<BackgroundQueue> m_flowWrites;
    std::unique_ptr<BackgroundQueue> m_historyReads;
    std::unique_ptr<SharedFlowList> m_flowList;
};
