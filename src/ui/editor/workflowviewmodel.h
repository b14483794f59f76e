#pragma once

#include "engine/executionrun.h"
#include "engine/runregistry.h"
#include "engine/workflowengine.h"
#include "model/payload.h"
#include "model/workflow.h"
#include "platform/required.h"
#include "triggers/workflowviewmodelhandle.h"
#include "ui/editor/workflowundomanager.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class ConfirmationPresenter;
class ExecutionStore;
class KeepAwakeControlling;
class LiveTerminalLog;
class NodeExecutorRegistry;
class NodeTypeRegistry;
class NotificationCenter;
class PreviewFlowCache;
class RunLauncher;
class RunNodePreviewSession;
class TimeoutScheduling;
class TriggerArming;
class WallClock;

// One row of the results of the last finished run.
struct NodeExecutionResult {
    QUuid id;
    QUuid nodeID;
    QString nodeName;
    NodeExecutionStatus status;
    QDateTime timestamp;
    std::optional<qint64> durationMs;
    std::optional<QString> outputPreview;
    bool operator==(const NodeExecutionResult&) const = default;

    static NodeExecutionResult from(const NodeExecutionRecord& record);
};

// The observable model of one open flow in its editor: its selection and
// plain edits, enabling and disabling with undo, validation, runs started by
// hand or by its triggers (with a queue behind the run in progress), their
// live progress, Stop and completion, the run history shown on the canvas,
// runs of the flow followed from elsewhere, the timer and keep-awake
// displays, and the inline edit of a called flow.
//
// Main thread only. Runs go to the model's own engine on the worker pool;
// their handlers come back by queued calls carrying the run's generation,
// and the main thread never waits for a run or for the store (history reads
// and saves run on the model's own background thread, one at a time).
// Fields announce by one rule: an assignment announces only a change
// (storeChanged), except the lists that announce every assignment.
class WorkflowViewModel final : public QObject, public WorkflowViewModelHandle {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr double kQueuedEventPause = 0.8;
    static constexpr double kCountUpTick = 0.1;
    static constexpr double kCountdownTick = 1.0;
    static constexpr double kScratchRemovalDelay = 120.0;
    static constexpr double kInlineSaveDelay = 0.4;

    struct PendingTrigger {
        QUuid id;
        std::optional<QUuid> triggerNodeID;
        Payload triggerPayload;
        bool operator==(const PendingTrigger&) const = default;
    };
    struct SharedFlowEditTarget {
        QUuid runNodeID;
        QUuid sourceFlowID;
        QUuid sourceNodeID;
        bool operator==(const SharedFlowEditTarget&) const = default;
    };

    // What the model works with; the application's root passes its own.
    struct Dependencies {
        Required<ExecutionStore> executions;
        Required<RunRegistry> registry;
        Required<const NodeExecutorRegistry> executors;
        Required<const NodeTypeRegistry> types;
        Required<const WallClock> clock;
        Required<TimeoutScheduling> scheduler;
        std::shared_ptr<KeepAwakeControlling> keepAwake;  // required: the keep-awake countdowns read it
        Required<NotificationCenter> notifications;
        Required<PreviewFlowCache> previewCache;
        WorkflowEngine::Dependencies engine;
        TriggerArming* triggers = nullptr;             // no arming when absent
        ConfirmationPresenter* confirmations = nullptr;  // declines when absent
        // Editor runs show each step live (paced) and let breakpoints wait.
        bool pacedRuns = true;
    };

    WorkflowViewModel(std::shared_ptr<Workflow> workflow, Dependencies dependencies, QObject* parent = nullptr);
    ~WorkflowViewModel() override;

    // --- state ---
    Workflow& workflow() const { return *m_workflow; }
    const std::shared_ptr<Workflow>& workflowPtr() const { return m_workflow; }
    WorkflowUndoManager& undoManager() { return m_undoManager; }
    const QSet<QUuid>& selectedNodeIDs() const { return m_selectedNodeIDs; }
    const QSet<QUuid>& selectedConnectionIDs() const { return m_selectedConnectionIDs; }
    bool isRunning() const { return m_isRunning; }
    const QList<NodeExecutionResult>& executionResults() const { return m_executionResults; }
    const std::optional<ExecutionRun>& lastRun() const { return m_lastRun; }
    const QList<ExecutionRun>& runHistory() const { return m_runHistory; }
    std::optional<QUuid> selectedRunID() const { return m_selectedRunID; }
    qint64 totalRunCount() const { return m_totalRunCount; }
    bool hasMoreRuns() const { return m_hasMoreRuns; }
    bool isLoadingHistory() const { return m_historyLoads > 0; }
    LiveTerminalLog* liveLog() const { return m_liveLog.get(); }
    const QStringList& validationErrors() const { return m_validationErrors; }
    std::optional<QString> lastError() const override { return m_lastError; }
    std::optional<QUuid> liveRunID() const { return m_liveRunID; }
    bool shouldExpandDrawer() const { return m_shouldExpandDrawer; }
    std::optional<SharedFlowEditTarget> sharedFlowEditTarget() const { return m_sharedFlowEditTarget; }
    WorkflowViewModel* sharedFlowEditVM() const { return m_sharedFlowEditVM.get(); }
    std::optional<QUuid> previewCacheFlowID() const { return m_previewCacheFlowID; }
    // The cache the model edits called flows through; the canvas's previews
    // of called flows share it.
    PreviewFlowCache& previewCache() const { return *m_deps.previewCache; }
    // Where the model's (and its screens') risky choices are confirmed; none
    // declines.
    ConfirmationPresenter* confirmations() const { return m_deps.confirmations; }
    TimeoutScheduling& scheduler() const;
    const WallClock& clock() const { return *m_deps.clock; }
    NotificationCenter& notifications() const;
    bool isMirroringExternalRun() const { return m_isMirroringExternalRun; }
    bool ownsLiveRun() const { return m_ownsLiveRun; }
    const QList<PendingTrigger>& pendingTriggers() const { return m_pendingTriggers; }
    QUuid canvasRefreshToken() const { return m_canvasRefreshToken; }
    const QSet<QUuid>& streamingGlowConnectionIDs() const { return m_streamingGlow; }
    const QSet<QUuid>& historicalGlowConnectionIDs() const { return m_historicalGlow; }
    const QSet<QUuid>& liveExecutionGlowConnectionIDs() const { return m_liveGlow; }
    QSet<QUuid> timerCountUpNodeIDs() const;
    QSet<QUuid> keepAwakeCountdownNodeIDs() const;
    bool isArmed() const;
    WorkflowNodePtr singleSelectedNode() const;

    void setSelectedNodeIDs(const QSet<QUuid>& ids);
    void setSelectedConnectionIDs(const QSet<QUuid>& ids);
    // Both always announce.
    void clearSelection();
    // Alone, or (extending) toggled in or out of the selection.
    void selectNode(const QUuid& nodeID, bool extending);
    void setLastError(const std::optional<QString>& message) override;
    void setSelectedRunID(const std::optional<QUuid>& id);
    void setShouldExpandDrawer(bool value);
    // Announces only a change.
    void setValidationErrors(const QStringList& errors);
    void refreshCanvas() override;

    // --- plain edits (not undoable) ---
    void updateNodeConfig(const QUuid& nodeID, const QString& key, const AnyCodable& value);
    // The inspector's name field: an empty text clears the custom name, any
    // other text (untrimmed) becomes it; then the flow is stamped and, for a
    // called flow edited inline, its save is scheduled as for a config edit.
    // A node id the flow does not hold changes nothing but the stamp.
    void setNodeCustomName(const QUuid& nodeID, const QString& name);
    void removeNode(const QUuid& nodeID);
    void removeConnection(const QUuid& connectionID);
    void deleteSelectedNodes();
    void deleteSelectedConnections();
    // Arms the flow, asking first when it holds destructive nodes.
    void rearmTriggersIfNeeded();
    static QString pendingTriggerLabel(const PendingTrigger& trigger);

    // --- undoable enabling and disabling ---
    void toggleDisabledForSelection();
    void setNodeDisabled(const QUuid& nodeID, bool disabled);

    // --- runs ---
    QStringList validate(const Workflow& workflow) const;
    void run(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation) override;
    // Runs from the trigger node without validating and completes with the
    // run this call started, or with nothing when busy or refused.
    QFuture<std::optional<ExecutionRun>> runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload);
    void runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                    std::function<void(std::optional<ExecutionRun>)> done) override;
    void testNode(const WorkflowNode& node);
    void stopRun();
    static QList<NodeExecutionRecord> sortedRecords(const QHash<QUuid, NodeExecutionRecord>& records);

    // --- history and annotations ---
    bool isViewingHistoricalRun() const;
    std::optional<ExecutionRun> selectedRun() const;
    void selectRun(const QUuid& runID);
    // The first page again (the newest runs, the live run kept first);
    // `then` runs on the main thread once it is in (or failed).
    void loadHistory(std::function<void()> then = {});
    // The next page, older than the oldest stored run shown; a call while a
    // page is on its way does nothing.
    void loadMoreRuns();
    void applyRunAnnotations();
    void clearRunAnnotations();
    void resetRunPresentation(bool clearTimeSeries);
    void startStreamingGlow(const QUuid& nodeID) override;
    void clearStreamingGlow() override;
    QList<Payload::VariableSuggestion> lastRunNestedVariables(const QUuid& nodeID) const;
    QList<Payload::VariableSuggestion> lastRunInputKeys(const QUuid& nodeID) const;

    // --- timer and keep-awake displays ---
    void refreshKeepAwakeCountdowns();
    bool shouldRearmAfterRemoving(const QUuid& nodeID) const;
    void stopKeepAwake(const QUuid& nodeID);
    void clearDownstreamTimeSeries(const QUuid& nodeID);
    void applyFinalTimerAndDelayAnnotations(ExecutionRun& run);

    // --- runs started elsewhere ---
    void mirrorExternalRunIfNeeded();
    void stopMirroringExternalRun();
    void applyMirroredProgress(const RunRegistry::RunProgress& progress);

    // --- inline edit of a called flow ---
    void beginSharedFlowEdit(const QUuid& runNodeID, const QUuid& flowID, const QUuid& nodeID);
    void endSharedFlowEdit();
    RunNodePreviewSession& previewSession();

signals:
    void selectedNodeIDsChanged();
    void selectedConnectionIDsChanged();
    void isRunningChanged();
    void executionResultsChanged();
    void lastRunChanged();
    void runHistoryChanged();
    void selectedRunIDChanged();
    void totalRunCountChanged();
    void hasMoreRunsChanged();
    void liveLogChanged();
    void validationErrorsChanged();
    void lastErrorChanged();
    void liveRunIDChanged();
    void shouldExpandDrawerChanged();
    void sharedFlowEditTargetChanged();
    void sharedFlowEditVMChanged();
    void isMirroringExternalRunChanged();
    void ownsLiveRunChanged();
    void pendingTriggersChanged();
    void canvasRefreshTokenChanged();
    void streamingGlowConnectionIDsChanged();
    void historicalGlowConnectionIDsChanged();
    void liveExecutionGlowConnectionIDsChanged();
    void timerCountUpTasksChanged();
    void keepAwakeCountdownTasksChanged();
    // A history read ended (for the drawer's spinner).
    void historyLoadFinished();

private:
    struct LiveRun;
    struct HistoryPage;
    struct SaveOutcome;

    // setters by the shared announce rule
    void setRunning(bool value);
    void setOwnsLiveRun(bool value);
    void setMirroring(bool value);
    void setLiveRunID(const std::optional<QUuid>& id);
    void setHasMoreRuns(bool value);
    void setTotalRunCount(qint64 value);
    void setRunHistory(QList<ExecutionRun> history);
    void setLastRun(const std::optional<ExecutionRun>& run);
    void setExecutionResults(QList<NodeExecutionResult> results);
    void setPendingTriggers(QList<PendingTrigger> triggers);
    void setLiveLog(std::unique_ptr<LiveTerminalLog> log);
    void setGlow(QSet<QUuid>& field, const QSet<QUuid>& value, void (WorkflowViewModel::*signal)(), bool always);
    void setSharedFlowEditTarget(const std::optional<SharedFlowEditTarget>& target);
    void setSharedFlowEditVM(std::unique_ptr<WorkflowViewModel> child);
    void newCanvasRefreshToken();

    // runs
    std::optional<QString> refusal(const std::optional<QUuid>& triggerNodeID) const;
    Payload chooseTriggerPayload(const std::optional<QUuid>& triggerNodeID, const Payload& payload) const;
    void startRun(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                  std::function<void(std::optional<ExecutionRun>)> done);
    void handleNodeStatus(quint64 generation, const QUuid& nodeID, const NodeExecutionStatus& status,
                          const QUuid& registryRunID);
    void handleNodeRecord(quint64 generation, const NodeExecutionRecord& record);
    void handleLogLine(quint64 generation, const LogLine& line);
    void finishRun(const std::shared_ptr<LiveRun>& live, ExecutionRun run);
    void countAfterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run,
                        const std::optional<QString>& saveError);
    void afterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run, const SaveOutcome& outcome);
    void cancelCountUps();

    // history
    void readInBackground(std::function<void()> work);
    void firstPageRead(const HistoryPage& page, const std::function<void()>& then);
    void morePageRead(const HistoryPage& page);

    // displays
    void updateTimerCountUps(const QUuid& nodeID, const NodeExecutionStatus& status, const Workflow& workflow);
    void startCountUp(const WorkflowNodePtr& stopTimer, const QDateTime& start);
    void countUpTick(std::weak_ptr<WorkflowNode> node, const QUuid& nodeID, const QDateTime& start, quint64 token);
    void startCountdown(const QUuid& nodeID);
    void countdownTick(const QUuid& nodeID, quint64 token);
    void cancelCountdown(const QUuid& nodeID);
    bool rearmNeededFor(const WorkflowNodePtr& node) const;
    void removeNodeSteps(const QUuid& nodeID);

    std::shared_ptr<Workflow> m_workflow;
    Dependencies m_deps;
    WorkflowUndoManager m_undoManager;
    // The model's runs, from the engine to the saved record.
    std::unique_ptr<RunLauncher> m_launcher;
    QThreadPool m_background;   // history reads and saves, one at a time
    int m_historyLoads = 0;
    bool m_pageLoading = false;

    QSet<QUuid> m_selectedNodeIDs;
    QSet<QUuid> m_selectedConnectionIDs;
    bool m_isRunning = false;
    QList<NodeExecutionResult> m_executionResults;
    std::optional<ExecutionRun> m_lastRun;
    QList<ExecutionRun> m_runHistory;
    std::optional<QUuid> m_selectedRunID;
    qint64 m_totalRunCount = 0;
    bool m_hasMoreRuns = false;
    std::unique_ptr<LiveTerminalLog> m_liveLog;
    QStringList m_validationErrors;
    std::optional<QString> m_lastError;
    std::optional<QUuid> m_liveRunID;
    bool m_shouldExpandDrawer = false;
    std::optional<SharedFlowEditTarget> m_sharedFlowEditTarget;
    std::unique_ptr<WorkflowViewModel> m_sharedFlowEditVM;
    std::optional<QUuid> m_previewCacheFlowID;
    bool m_holdsPreviewFlow = false;
    std::unique_ptr<RunNodePreviewSession> m_previewSession;
    std::optional<QUuid> m_registeredPlaybackFlowID;
    bool m_isMirroringExternalRun = false;
    bool m_ownsLiveRun = false;
    QList<PendingTrigger> m_pendingTriggers;
    QUuid m_canvasRefreshToken = QUuid::createUuid();
    QSet<QUuid> m_streamingGlow;
    QSet<QUuid> m_historicalGlow;
    QSet<QUuid> m_liveGlow;

    // the run in progress that this model started, if any
    std::shared_ptr<LiveRun> m_liveRun;
    // Registry entries of this model's own runs, which last past the run's
    // finish until its save (and a queued event) are done: never followed as
    // runs started elsewhere.
    QSet<QUuid> m_ownRegistryRuns;
    quint64 m_runGeneration = 0;
    // Ticking displays by node id: the scheduler key of the next tick and a
    // token that a cancelled display no longer matches.
    struct Tick {
        quint64 token = 0;
        QUuid key;
    };
    QHash<QUuid, Tick> m_countUps;
    QHash<QUuid, Tick> m_countdowns;
    quint64 m_nextTickToken = 1;
    quint64 m_keepAwakeObserver = 0;
};
