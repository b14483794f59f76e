#pragma once

#include "engine/executionrun.h"
#include "engine/runregistry.h"
#include "engine/workflowengine.h"
#include "model/payload.h"
#include "model/workflow.h"
#include "platform/required.h"
#include "platform/requiredshared.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class BreakpointTable;
class DisplayTicks;
class LiveTerminalLog;
class NodeTypeRegistry;
class RunHistoryPager;
class RunLauncher;
class TimeoutScheduling;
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

// What a run changes beyond its session: the editor's messages, the drawer,
// and the run's look on the canvas. The flow model answers it.
class RunSessionHost {
public:
    virtual void setLastError(const std::optional<QString>& message) = 0;
    virtual void setValidationErrors(const QStringList& errors) = 0;
    virtual void setShouldExpandDrawer(bool value) = 0;
    // Cards back to idle, glows off, viewers emptied, before a run shows.
    virtual void resetRunPresentation(bool clearTimeSeries) = 0;
    // The selected past run on the cards.
    virtual void applyRunAnnotations() = 0;
    // A connection the live run just passed along.
    virtual void lightLiveConnection(const QUuid& connectionID) = 0;

protected:
    ~RunSessionHost() = default;
};

// The runs of one open flow in its editor: started by hand or by its
// triggers, with a queue of trigger events behind the run in progress (each
// started a pause after the save before it), their live progress on the
// cards and in the live log, Stop, completion (the record in the history,
// the first failure told, the results listed), and runs of the flow started
// elsewhere, followed on the cards.
//
// A run outlives the session: it goes to the application's launcher, which
// saves it whatever happens to the editor, and its registry entry ends with
// it. A trigger event was accepted by its sender already, so it is never
// dropped: what the session does not run itself (a full queue, a queue left
// at Stop or when the session goes, a flow that does not validate) goes to
// the event's hand-off, which runs it as with the editor closed.
//
// Main thread only. Runs go to the launcher on the session's engine; their
// reports come back by queued calls carrying the run's generation, so the
// reports of a stopped run never reach a run started after it.
class RunSession final : public QObject {
    Q_OBJECT
public:
    static constexpr double kQueuedEventPause = 0.8;
    static constexpr double kScratchRemovalDelay = 120.0;
    // Trigger events waiting behind the paced runs of the editor at most;
    // further ones run at once through their hand-off.
    static constexpr int kQueuedEventLimit = 5;

    // Where a trigger event goes that the session does not run itself.
    using EventHandoff = std::function<void(const QUuid& triggerNodeID, const Payload& payload)>;

    struct PendingTrigger {
        QUuid id;
        std::optional<QUuid> triggerNodeID;
        Payload triggerPayload;
        bool operator==(const PendingTrigger&) const = default;
    };

    struct Dependencies {
        // Shared with the runs, which may outlive the session.
        RequiredShared<Workflow> flow;
        Required<RunRegistry> registry;
        Required<const NodeTypeRegistry> types;
        Required<const WallClock> clock;
        Required<TimeoutScheduling> scheduler;
        Required<BreakpointTable> breakpoints;  // a Stop wakes the run's paused nodes
        WorkflowEngine::Dependencies engine;
        // The application's: it saves a run and ends it also after the
        // session has gone.
        Required<RunLauncher> launcher;
        bool pacedRuns = true;
        Required<RunHistoryPager> history;
        Required<DisplayTicks> ticks;
        Required<RunSessionHost> host;
    };

    explicit RunSession(Dependencies dependencies, QObject* parent = nullptr);
    ~RunSession() override;

    bool isRunning() const { return m_isRunning; }
    bool ownsLiveRun() const { return m_ownsLiveRun; }
    bool isMirroringExternalRun() const { return m_isMirroringExternalRun; }
    const QList<PendingTrigger>& pendingTriggers() const { return m_pendingTriggers; }
    LiveTerminalLog* liveLog() const { return m_liveLog.get(); }
    const QList<NodeExecutionResult>& executionResults() const { return m_executionResults; }
    void clearExecutionResults();

    QStringList validate(const Workflow& workflow) const;
    // Refuses a disabled trigger, validates unless told not to, queues
    // behind a run in progress, or starts.
    void run(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation);
    // A trigger event of the flow, validated, queued or started as run()
    // does; what the session does not run itself (also the event of a
    // trigger node deleted since) goes to `handoff`.
    void runTriggerEvent(const QUuid& triggerNodeID, const Payload& payload, EventHandoff handoff);
    // Without validating; `done` gets the run this call started, or nothing
    // when busy or refused (then at once).
    void runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                    std::function<void(std::optional<ExecutionRun>)> done);
    // Runs from the node with its test file as the trigger's file.
    void testNode(const WorkflowNode& node);
    void stopRun();
    // In the order the flow's nodes ran (recordsInRunOrder).
    QList<NodeExecutionRecord> sortedRecords(const QHash<QUuid, NodeExecutionRecord>& records) const;
    static QString pendingTriggerLabel(const PendingTrigger& trigger);

    void mirrorExternalRunIfNeeded();
    void stopMirroringExternalRun();
    void applyMirroredProgress(const RunRegistry::RunProgress& progress);

signals:
    void isRunningChanged();
    void pendingTriggersChanged();
    void liveLogChanged();
    void executionResultsChanged();

private:
    struct LiveRun;
    struct SaveOutcome;

    void setRunning(bool value);
    void setOwnsLiveRun(bool value);
    void setMirroring(bool value);
    void setPendingTriggers(QList<PendingTrigger> triggers);
    void setLiveLog(std::unique_ptr<LiveTerminalLog> log);
    void setExecutionResults(QList<NodeExecutionResult> results);

    void request(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation,
                 EventHandoff handoff);
    void restartFirstQueued(std::function<void()> then);
    // A queued trigger event with where it goes when the session lets it go.
    struct HeldEvent {
        QUuid triggerNodeID;
        Payload payload;
        EventHandoff handoff;
    };
    // The trigger events among `entries`, their hand-offs taken; queued
    // starts made by hand have none.
    QList<HeldEvent> takeEvents(const QList<PendingTrigger>& entries);
    static void handOn(const QList<HeldEvent>& events);
    void endRegistryEntry(const std::shared_ptr<LiveRun>& live);
    std::optional<QString> refusal(const std::optional<QUuid>& triggerNodeID) const;
    Payload chooseTriggerPayload(const std::optional<QUuid>& triggerNodeID, const Payload& payload) const;
    // A run started by hand takes the history's selection; one a trigger or
    // an assistant started leaves a run the user chose selected.
    void startRun(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                  std::function<void(std::optional<ExecutionRun>)> done, bool byHand);
    void handleNodeStatus(quint64 generation, const QUuid& nodeID, const NodeExecutionStatus& status,
                          const QUuid& registryRunID);
    void handleNodeRecord(quint64 generation, const NodeExecutionRecord& record);
    void handleLogLine(quint64 generation, const LogLine& line);
    void finishRun(const std::shared_ptr<LiveRun>& live, ExecutionRun run);
    void countAfterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run,
                        const std::optional<QString>& saveError);
    void afterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run, const SaveOutcome& outcome);

    Dependencies m_deps;
    bool m_isRunning = false;
    bool m_ownsLiveRun = false;
    bool m_isMirroringExternalRun = false;
    QList<PendingTrigger> m_pendingTriggers;
    // The hand-offs of the queued entries that are trigger events, by entry id.
    QHash<QUuid, EventHandoff> m_handoffs;
    // Queued entries waiting out the pause before their restart, by the key
    // of their timer.
    QHash<QUuid, PendingTrigger> m_restarting;
    std::unique_ptr<LiveTerminalLog> m_liveLog;
    QList<NodeExecutionResult> m_executionResults;

    // the run in progress that this session started, if any
    std::shared_ptr<LiveRun> m_liveRun;
    // This session's own runs by their registry entry, which lasts past the
    // run's finish until its save (and a queued event) are done: never
    // followed as runs started elsewhere, and settled when the session goes.
    QHash<QUuid, std::shared_ptr<LiveRun>> m_ownRuns;
    quint64 m_runGeneration = 0;
};
