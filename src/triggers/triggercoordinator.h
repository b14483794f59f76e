#pragma once

#include "engine/executionrun.h"
#include "engine/workflowengine.h"
#include "model/payload.h"
#include "model/workflowsnapshot.h"
#include "platform/required.h"
#include "triggers/agentrunresult.h"
#include "triggers/triggerfactory.h"
#include "triggers/triggermanager.h"
#include "triggers/workflowviewmodelhandle.h"

#include <QFuture>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ExecutionStore;
class RunLauncher;
class RunRecordWriter;
class StoredFlowReader;
class NodeExecutorRegistry;
class NodeTypeRegistry;
class NotificationCenter;
class Preferences;
class RunRegistry;
class SelfEventSuppressor;
class TimeoutScheduling;
class TriggerLoopBreaker;
class WallClock;
class Workflow;
class WorkflowStore;

// Keeps every enabled flow armed: one TriggerManager per armed flow, the
// target of every trigger fire, and the runs fired triggers start (headless,
// streamed, through an open editor), besides agent and manual runs and the
// pause of a flow that keeps re-triggering itself.
//
// Main thread only: every operation runs there, and the work it starts
// (runs on the engine's workers) reports back there by queued calls. It
// never waits for a run.
class TriggerCoordinator final : public QObject {
    Q_OBJECT
public:
    enum class ArmOutcome { Armed, NoEnabledTrigger };

    struct Dependencies {
        Required<WorkflowStore> store;                // flows, enabled flags
        Required<ExecutionStore> executions;          // records of headless runs and loop pauses
        Required<RunRegistry> registry;               // runs in progress
        Required<Preferences> preferences;
        Required<const NodeExecutorRegistry> executors;
        Required<const NodeTypeRegistry> types;
        Required<const WallClock> clock;              // handed to the engine; record times
        Required<TimeoutScheduling> scheduler;        // agent time-outs, scratch clean-up
        Required<TriggerLoopBreaker> loopBreaker;
        Required<SelfEventSuppressor> suppressor;
        Required<NotificationCenter> notifications;
        // The triggers of armed flows.
        RequiredCall<std::unique_ptr<TriggerProtocol>(const WorkflowNodePtr& node)> triggerFactory;
        WorkflowEngine::Dependencies engine;          // for the runs' engines
        // How long the fires waiting for the main thread are handled before
        // it gets a turn for other work (input, drawing): a burst of a
        // thousand files starts its runs in slices of this much, never all
        // in one turn. At least one fire is handled a turn.
        std::chrono::milliseconds fireSlice = std::chrono::milliseconds(8);
    };

    explicit TriggerCoordinator(Dependencies dependencies, QObject* parent = nullptr);
    ~TriggerCoordinator() override;

    // "Ferrowisps paused this workflow: ..." shown and stored on a loop pause.
    static const QString& loopPauseMessage();
    // The same for a loop through other flows, which it names (none: the
    // text above).
    static QString loopPauseMessage(const QStringList& feedingFlowNames);
    static const QString& allTriggersDisabledArmMessage();
    static const QString& allTriggersDisabledFireMessage();

    // --- state ---
    const QHash<QUuid, TriggerManager*>& managers() const { return m_managers; }
    const QSet<QUuid>& armedWorkflowIDs() const { return m_armedWorkflowIDs; }
    const QSet<QUuid>& agentRunsInFlight() const { return m_agentRunsInFlight; }
    const QSet<QUuid>& streamingInProgress() const { return m_streamingInProgress; }
    const QHash<QUuid, QUuid>& streamRunTokens() const { return m_streamRunTokens; }
    bool isManualRunGoing(const QUuid& workflowID) const { return m_manualRuns.contains(workflowID); }
    // The store the coordinator loads flows from; agent runs are asked for
    // against it.
    WorkflowStore& store() const { return *m_deps.store; }
    // The clock its runs and records read; the flows it is handed to arm
    // stamp their edits with it.
    const WallClock& clock() const { return *m_deps.clock; }

    // Called with a flow's name when it is paused for re-triggering itself
    // (alone or through other flows); by default a desktop notification.
    std::function<void(const QString& workflowName)> loopPauseNotifier;

    // Empties the user input node's remembered answers; called whenever a flow
    // is disarmed. Set by the application once that node's executor exists.
    std::function<void()> answerCacheReset;

    // The open editor of a flow: fires of the flow then run through it. The
    // entry reads as absent once `owner` is gone.
    void setActiveViewModel(const QUuid& workflowID, QObject* owner, WorkflowViewModelHandle* model);
    void removeActiveViewModel(const QUuid& workflowID);
    WorkflowViewModelHandle* activeViewModel(const QUuid& workflowID) const;

    // --- arming ---
    // Arms the flow unless it is armed already. Refuses a flow whose entry
    // nodes are all disabled (it is then switched off and stored so).
    ArmOutcome arm(const std::shared_ptr<Workflow>& workflow);
    // Stops the flow's triggers and stores it as switched off.
    void disarm(const QUuid& workflowID);
    // The flow was deleted: it is disarmed, and the fires accepted for it
    // that have not started a run (waiting for a slice, or still on their
    // way to the main thread) are dropped, as is any it hands over later. A
    // run already going ends as it would; the store keeps no record of it.
    void forgetDeleted(const QUuid& workflowID);
    // Stops every flow's triggers; stored flags stay, so a later sweep or
    // launch arms the same flows again.
    void disarmAll();
    // At start-up: arms every stored enabled flow, unless the master switch
    // says all triggers are off.
    void armAllOnLaunch();
    // After one node of the flow was enabled or disabled.
    void updateTriggerNode(const Workflow& workflow, const QUuid& nodeID);
    // After trigger nodes of an armed flow were added, removed or edited:
    // `workflow` (a copy the coordinator keeps) becomes the armed flow. Only
    // the triggers whose nodes went, were disabled or changed stop, and only
    // the changed and new ones start; the others stay as they are, so a
    // webhook nobody edited keeps its registration. A flow that is not armed
    // is left alone.
    void refreshTriggers(const std::shared_ptr<Workflow>& workflow);
    void endStreamRun(const QUuid& workflowID);
    void clearStreamRunTokens();
    void clearStreamingGlow(const QUuid& workflowID);

    // The application quits: the runs the coordinator started are stopped
    // now, and those it starts from here on go on until `deadline` at most
    // (RunLauncher::beginQuit).
    void beginQuit(std::chrono::steady_clock::time_point deadline);

    // --- fires ---
    // The record of an event a trigger accepts for the flow (a webhook's
    // request, before its 200): a running run with the event's payload on
    // the trigger node's record, to be stored by the coordinator's own
    // writer, off the main thread; the run started for the event takes its
    // id. When it cannot be stored, the trigger refuses the event and
    // runRecordingProblem() says why until a later one is stored.
    AcceptedEvent acceptedEvent(const QUuid& workflowID, const Workflow& workflow, const QUuid& nodeID,
                                const Payload& payload);
    // Why events could not be stored as runs just now; none once one was.
    const std::optional<QString>& runRecordingProblem() const { return m_runRecordingProblem; }
    // The writer of accepted events' records.
    RunRecordWriter& eventRecords() const { return *m_eventRecords; }
    StoredFlowReader& flowReads() const { return *m_flowReader; }

    void handleTriggerFired(const QUuid& workflowID, const std::shared_ptr<Workflow>& workflow,
                            const QUuid& nodeID, const Payload& payload);

    // --- runs ---
    void runHeadless(const std::shared_ptr<Workflow>& fired, const QUuid& triggerNodeID, const Payload& payload);
    void runStreaming(const QUuid& workflowID, const std::shared_ptr<Workflow>& workflow,
                      const QUuid& triggerNodeID, const Payload& payload);
    // Switches the flow off for re-triggering itself, alone or through the
    // flows `feeding` it (which stay as they are: the loop is broken here).
    void pauseForLoop(const QUuid& workflowID, Workflow& workflow, const QUuid& triggerNodeID,
                      const QList<QUuid>& feeding = {});

    // Whether outside agents may run flows ("mcpAgentRunsEnabled", false
    // when absent or not a Boolean). Read afresh on every call.
    bool agentRunsEnabled() const;
    // Runs a flow for an agent and answers when it ended or when `timeoutSeconds`
    // passed first, whichever comes first; the run goes on after a time-out.
    QFuture<AgentRunResult> runForAgent(const QUuid& workflowID, const Payload& payload, double timeoutSeconds);
    // Marks the run's record of the trigger node with "_runBy:agent".
    void markAgentRun(ExecutionRun& run, const std::optional<QUuid>& triggerNodeID) const;

    // Runs a stored flow by hand with its triggers' test inputs; a second call
    // while that run goes stops it. The future finishes when the run started
    // here has ended, or at once when none was started.
    QFuture<void> runManually(const QUuid& workflowID);

signals:
    void managersChanged();
    void armedWorkflowIDsChanged();
    void agentRunsInFlightChanged();
    void streamingInProgressChanged();
    void streamRunTokensChanged();
    void reArmSweepChanged();
    // The flow was switched off for re-triggering itself. The coordinator
    // pauses its own armed copy; whoever shows the flow switches its own
    // object off too, at once.
    void workflowPausedForLoop(const QUuid& workflowID);
    void runRecordingProblemChanged();

private:
    struct ViewModelBox {
        QPointer<QObject> owner;
        WorkflowViewModelHandle* model = nullptr;
    };
    struct ManualRun;
    using RunDone = std::function<void(const ExecutionRun& run)>;
    struct PendingFire {
        QUuid workflowID;
        std::shared_ptr<Workflow> workflow;
        QUuid nodeID;
        Payload payload;
    };

    void post(std::function<void()> work);
    // What a trigger started now hands its fires to: the flow as armed when
    // the fire arrives, or `workflow` (the version the trigger was started
    // from) once the node has left the flow or the flow was disarmed, so an
    // event accepted before then still runs.
    TriggerManager::FiredHandler firedHandler(const QUuid& workflowID, const std::shared_ptr<Workflow>& workflow);
    // What a trigger started now stores its accepted events with, read
    // against the flow as armed when the event arrives (or `workflow`).
    TriggerManager::AcceptHandler acceptHandler(const QUuid& workflowID, const std::shared_ptr<Workflow>& workflow);
    // A fire handed over through the main-thread queue: handled now, or
    // queued behind the fires waiting for a slice.
    void takeFire(PendingFire fire);
    // A slice lasts until the main thread's next turn or `fireSlice`,
    // whichever comes first.
    void openSlice();
    bool sliceSpent() const;
    // Handles the waiting fires, in the order they came, for the rest of the
    // slice (at least one); what is left waits for the next turn. `whole`
    // handles them all (the coordinator going).
    void handlePendingFires(bool whole = false);
    // At quit: the file and folder watchers' fires not run yet go.
    void dropWatcherFiresAtQuit();
    void handleFire(const PendingFire& fire);
    // A headless run whose flow is being read: it starts when the read
    // comes back (or, at quit, with a read of its own).
    struct HeadlessStart {
        std::shared_ptr<Workflow> fired;
        QUuid triggerNodeID;
        Payload payload;
        QUuid registryRunID;
    };
    void startHeadless(const HeadlessStart& start, const std::shared_ptr<Workflow>& flow);
    // The flow to run for a fire: the stored one when it still holds the
    // trigger node, else `fired`. `stored` is what a read answered.
    std::shared_ptr<Workflow> flowToRun(const HeadlessStart& start,
                                        const std::expected<std::optional<WorkflowSnapshot>, QString>& stored) const;
    // The runs waiting for their flow's read start now, each with a read on
    // this thread: the coordinator goes, or the application quits.
    void startWaitingHeadlessRuns();
    void storeEnabledLater(const QUuid& workflowID, bool enabled);
    void startReArmSweep();
    void armLoaded(std::vector<std::unique_ptr<Workflow>> flows);
    void preferenceChanged(const QString& key);
    void applyWebhookSwitch(bool enabled);
    bool allTriggersDisabled() const;
    QString nodeLabel(const Workflow& workflow, const QUuid& nodeID) const;
    // The flows' names: an armed flow's own, else the stored one, else its id.
    QStringList flowNames(const QList<QUuid>& ids) const;
    QList<WorkflowNodePtr> enabledEntryNodes(const Workflow& workflow) const;

    void setArmed(const QUuid& workflowID, bool armed);
    void setStreaming(const QUuid& workflowID, bool streaming);
    void setAgentRunInFlight(const QUuid& workflowID, bool inFlight);

    // How the write of an accepted event's record went.
    void recordSettled(const QUuid& workflowID, const std::optional<QString>& problem);

    void postRunNotification(const QString& name, const QUuid& workflowID, const std::optional<QUuid>& runID = std::nullopt);
    void cleanUpScratchCopy(const Payload& payload);

    void runAgentTask(const std::shared_ptr<Workflow>& flow, const std::optional<QUuid>& triggerNodeID,
                      const Payload& payload, const QUuid& runID, RunDone done);

    Dependencies m_deps;
    // Every run the coordinator starts, from its registry entry to its saved
    // record and the finished notification.
    std::unique_ptr<RunLauncher> m_launcher;
    // Stores accepted events' records, in order, on a connection of its own.
    std::unique_ptr<RunRecordWriter> m_eventRecords;
    // Reads the stored flows fired triggers run, on a connection of its own.
    std::unique_ptr<StoredFlowReader> m_flowReader;
    // Headless runs waiting for their flow's read, in the order they fired.
    std::map<quint64, HeadlessStart> m_waitingForFlow;
    quint64 m_headlessStarts = 0;
    // Quitting or going: a run's flow is read on this thread.
    bool m_readFlowsHere = false;
    // The run id of each flow's agent run in flight: a second request
    // conflicts with it.
    QHash<QUuid, QUuid> m_agentRunIDs;
    QHash<QUuid, TriggerManager*> m_managers;
    QSet<QUuid> m_armedWorkflowIDs;
    // The copy of each armed flow its fires run, the latest one handed in.
    QHash<QUuid, std::shared_ptr<Workflow>> m_armedFlows;
    QHash<QUuid, ViewModelBox> m_activeViewModels;
    bool m_lastKnownWebhookEnabled = true;
    quint64 m_reArmSweep = 0;
    QSet<QUuid> m_agentRunsInFlight;
    QHash<QUuid, std::shared_ptr<ManualRun>> m_manualRuns;
    QSet<QUuid> m_streamingInProgress;
    QHash<QUuid, QUuid> m_streamRunTokens;
    // Fires handed over and not handled yet, oldest first; the slice of
    // this turn, when open, and when it began.
    std::deque<PendingFire> m_pendingFires;
    bool m_sliceOpen = false;
    QElapsedTimer m_slice;
    std::optional<QString> m_runRecordingProblem;
    // The flows deleted in this process: their fires are dropped.
    QSet<QUuid> m_deletedFlows;
};
