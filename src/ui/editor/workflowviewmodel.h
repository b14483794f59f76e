#pragma once

#include "engine/executionrun.h"
#include "engine/runregistry.h"
#include "engine/workflowengine.h"
#include "model/payload.h"
#include "model/workflow.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "platform/requiredshared.h"
#include "store/viewers/viewerstores.h"
#include "triggers/workflowviewmodelhandle.h"
#include "ui/editor/displayticks.h"
#include "ui/editor/flowselection.h"
#include "ui/editor/runhistorypager.h"
#include "ui/editor/runsession.h"
#include "ui/editor/workflowundomanager.h"

#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class BackgroundQueue;
class BreakpointTable;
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
class SubflowPlaybackSink;
class TimeoutScheduling;
class TriggerArming;
class WallClock;

// The observable model of one open flow in its editor, and the one object
// its screens talk to. It is made of parts, each readable on its own:
// - the selection (FlowSelection),
// - the run session and its queue (RunSession): runs started by hand or by
//   the flow's triggers, their live progress, Stop, completion, and runs
//   of the flow followed from elsewhere,
// - the history pager (RunHistoryPager): the runs on show, page by page,
// - the ticking displays (DisplayTicks): timer count-ups, keep-awake
//   countdowns.
// The model itself keeps the plain edits, enabling and disabling with undo,
// the run's look on the canvas (statuses, glows, viewers of a past run), the
// messages, and the inline edit of a called flow. It announces only its own
// fields: whoever follows a part's field connects to that part.
//
// Main thread only. Runs go to the session's engine on the worker pool and
// the main thread never waits for a run or for the store. Fields announce by
// one rule: an assignment announces only a change (storeChanged), except the
// lists that announce every assignment.
class WorkflowViewModel final : public QObject, public WorkflowViewModelHandle, private RunSessionHost {
    Q_OBJECT
public:
    static constexpr int kPageSize = RunHistoryPager::kPageSize;
    static constexpr double kQueuedEventPause = RunSession::kQueuedEventPause;
    static constexpr double kCountUpTick = DisplayTicks::kCountUpTick;
    static constexpr double kCountdownTick = DisplayTicks::kCountdownTick;
    static constexpr double kScratchRemovalDelay = RunSession::kScratchRemovalDelay;
    static constexpr double kInlineSaveDelay = 0.4;
    // Quiet time after the last edit of an armed flow's trigger before its
    // trigger follows the edits (or, after an edit that made the flow more
    // destructive, before the flow is armed again).
    static constexpr double kRearmDelay = 0.5;

    using PendingTrigger = RunSession::PendingTrigger;
    struct SharedFlowEditTarget {
        QUuid runNodeID;
        QUuid sourceFlowID;
        QUuid sourceNodeID;
        bool operator==(const SharedFlowEditTarget&) const = default;
    };

    // What the model works with; the application's root passes its own.
    struct Dependencies {
        Required<ExecutionStore> executions;
        // The run history's reads: one thread, so they run in the order asked.
        Required<BackgroundQueue> historyReads;
        Required<RunRegistry> registry;
        Required<const NodeExecutorRegistry> executors;
        Required<const NodeTypeRegistry> types;
        Required<const WallClock> clock;
        Required<TimeoutScheduling> scheduler;
        RequiredShared<KeepAwakeControlling> keepAwake;  // the keep-awake countdowns read it
        Required<NotificationCenter> notifications;
        Required<PreviewFlowCache> previewCache;
        // What the viewer cards show: a past run's log viewers are filled
        // and cleared here, a removed viewer's entries go.
        ViewerStores viewers;
        // Where a Stop wakes the run's paused nodes and a card's resume goes.
        Required<BreakpointTable> breakpoints;
        // Where the sub-flow nodes' runs send their preview cards' statuses.
        Required<SubflowPlaybackSink> playback;
        WorkflowEngine::Dependencies engine;
        // Where the editor's runs are saved and ended, whatever happens to
        // the editor meanwhile.
        Required<RunLauncher> launcher;
        // Optional by design: a called flow edited inline is never armed
        // from here, and a model without confirmations declines what would
        // ask.
        OptionalService<TriggerArming> triggers;
        OptionalService<ConfirmationPresenter> confirmations;
        // Editor runs show each step live (paced) and let breakpoints wait.
        bool pacedRuns = true;
    };

    WorkflowViewModel(std::shared_ptr<Workflow> workflow, Dependencies dependencies, QObject* parent = nullptr);
    ~WorkflowViewModel() override;

    // --- the parts ---
    FlowSelection& selection() { return m_selection; }
    const FlowSelection& selection() const { return m_selection; }
    RunSession& session() { return m_session; }
    const RunSession& session() const { return m_session; }
    RunHistoryPager& history() { return m_history; }
    const RunHistoryPager& history() const { return m_history; }
    DisplayTicks& ticks() { return m_ticks; }
    const DisplayTicks& ticks() const { return m_ticks; }

    // --- state ---
    Workflow& workflow() const { return *m_workflow; }
    const std::shared_ptr<Workflow>& workflowPtr() const { return m_workflow; }
    WorkflowUndoManager& undoManager() { return m_undoManager; }
    const QStringList& validationErrors() const { return m_validationErrors; }
    std::optional<QString> lastError() const override { return m_lastError; }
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
    TimeoutScheduling& scheduler() const { return *m_deps.scheduler; }
    const WallClock& clock() const { return *m_deps.clock; }
    NotificationCenter& notifications() const { return *m_deps.notifications; }
    const ViewerStores& viewers() const { return m_deps.viewers; }
    BreakpointTable& breakpoints() const { return *m_deps.breakpoints; }
    QUuid canvasRefreshToken() const { return m_canvasRefreshToken; }
    const QSet<QUuid>& streamingGlowConnectionIDs() const { return m_streamingGlow; }
    const QSet<QUuid>& historicalGlowConnectionIDs() const { return m_historicalGlow; }
    const QSet<QUuid>& liveExecutionGlowConnectionIDs() const { return m_liveGlow; }
    bool isArmed() const;
    WorkflowNodePtr singleSelectedNode() const;

    void setLastError(const std::optional<QString>& message) override;
    void setShouldExpandDrawer(bool value) override;
    // Announces only a change.
    void setValidationErrors(const QStringList& errors) override;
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
    // Arms the flow, asking first when it holds destructive nodes.
    void rearmTriggersIfNeeded();
    // Settles what waits for the end of a burst of trigger edits: the armed
    // flow's triggers follow the edits now, and a re-arm that was waiting
    // (the edits made the flow more destructive, so it was disarmed) is
    // dropped; says whether one was. Whoever arms, disarms, deletes or
    // replaces the flow meanwhile calls it, so the wait cannot undo what they
    // did.
    bool takePendingRearm();

    // --- undoable deleting ---
    // The selected nodes (with their connections) and the selected
    // connections go as one undo step, and the selection is cleared; false
    // when nothing selected is in the flow.
    bool deleteSelection();

    // --- undoable enabling and disabling ---
    void toggleDisabledForSelection();
    void setNodeDisabled(const QUuid& nodeID, bool disabled);

    // --- runs ---
    void run(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation);
    void runTriggerEvent(const QUuid& triggerNodeID, const Payload& payload,
                         std::function<void(const QUuid&, const Payload&)> handoff) override
    {
        m_session.runTriggerEvent(triggerNodeID, payload, std::move(handoff));
    }
    // Runs from the trigger node without validating and completes with the
    // run this call started, or with nothing when busy or refused.
    QFuture<std::optional<ExecutionRun>> runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload);
    void runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                    std::function<void(std::optional<ExecutionRun>)> done) override;

    // --- history and annotations ---
    bool isViewingHistoricalRun() const;
    void applyRunAnnotations() override;
    void clearRunAnnotations();
    void resetRunPresentation(bool clearTimeSeries) override;
    void startStreamingGlow(const QUuid& nodeID) override;
    void clearStreamingGlow() override;

    // --- timer and keep-awake displays ---
    void clearDownstreamTimeSeries(const QUuid& nodeID);

    // --- inline edit of a called flow ---
    void beginSharedFlowEdit(const QUuid& runNodeID, const QUuid& flowID, const QUuid& nodeID);
    void endSharedFlowEdit();
    RunNodePreviewSession& previewSession();

signals:
    void validationErrorsChanged();
    void lastErrorChanged();
    void shouldExpandDrawerChanged();
    void sharedFlowEditTargetChanged();
    void sharedFlowEditVMChanged();
    void canvasRefreshTokenChanged();
    void streamingGlowConnectionIDsChanged();
    void historicalGlowConnectionIDsChanged();
    void liveExecutionGlowConnectionIDsChanged();

private:
    // RunSessionHost
    void lightLiveConnection(const QUuid& connectionID) override;

    void setGlow(QSet<QUuid>& field, const QSet<QUuid>& value, void (WorkflowViewModel::*signal)(), bool always);
    void setSharedFlowEditTarget(const std::optional<SharedFlowEditTarget>& target);
    void setSharedFlowEditVM(std::unique_ptr<WorkflowViewModel> child);
    void newCanvasRefreshToken();
    // The armed flow's triggers follow the flow `delay` seconds from now,
    // unless a re-arm of the whole flow waits already.
    void scheduleTriggerRefresh(double delay);
    // A called flow edited inline (a child model): its save through the
    // preview cache after the quiet time of an edit; nothing on a flow's own
    // model.
    void saveInlineEditSoon();
    void settlePendingArming();
    // What goes with a node: its keep-awake display and the charts it fed.
    void nodeRemoving(const QUuid& nodeID);
    void removeNodeSteps(const QUuid& nodeID);
    // What a delete, its undo or its redo leaves selected.
    void deletedItemsChanged();

    std::shared_ptr<Workflow> m_workflow;
    Dependencies m_deps;
    WorkflowUndoManager m_undoManager;
    // The parts, in the order they are made: the session works on the
    // others, and goes first.
    FlowSelection m_selection;
    RunHistoryPager m_history;
    DisplayTicks m_ticks;
    RunSession m_session;

    QStringList m_validationErrors;
    std::optional<QString> m_lastError;
    bool m_shouldExpandDrawer = false;
    std::optional<SharedFlowEditTarget> m_sharedFlowEditTarget;
    std::unique_ptr<WorkflowViewModel> m_sharedFlowEditVM;
    std::optional<QUuid> m_previewCacheFlowID;
    bool m_holdsPreviewFlow = false;
    std::unique_ptr<RunNodePreviewSession> m_previewSession;
    std::optional<QUuid> m_registeredPlaybackFlowID;
    QUuid m_canvasRefreshToken = QUuid::createUuid();
    QSet<QUuid> m_streamingGlow;
    QSet<QUuid> m_historicalGlow;
    QSet<QUuid> m_liveGlow;
    // What waits for the end of a burst of trigger edits, scheduled under
    // m_rearmKey: the armed flow's triggers following the edits, or a re-arm
    // of the flow disarmed because the edits made it more destructive.
    enum class PendingArming { None, Refresh, Rearm };
    const QUuid m_rearmKey = QUuid::createUuid();
    PendingArming m_pendingArming = PendingArming::None;
};
