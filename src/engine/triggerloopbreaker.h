#pragma once

#include "platform/wallclock.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <chrono>
#include <mutex>
#include <optional>

// Notices a flow whose file trigger keeps firing again right after each of
// its runs completes, so that the trigger coordinator can pause it.
//
// A loop is what the flow's own runs caused. Only a fire the flow may have
// caused itself counts toward one: one for a path its runs (or the flows
// they called) wrote, or any fire that follows a run holding a node whose
// writes are not recorded (a script). An outside program touching a path,
// however often, or a burst of distinct files from outside is work: such a
// fire breaks a chain instead of adding to it.
class TriggerLoopBreaker {
public:
    static constexpr double refireWindowSeconds = 10.0;
    static constexpr int loopThreshold = 5;

    struct Fire {
        // The event's path; empty when it names none, and then the fire
        // counts as it always did, by its timing alone.
        QString path;
        // The path holds what the flow's runs recently wrote there.
        bool ownWrite = false;
    };

    struct WorkflowState {
        // On the clock's monotonic reading: the refire window never follows
        // a change of the wall time.
        std::optional<std::chrono::steady_clock::time_point> lastFireAt;
        std::optional<std::chrono::steady_clock::time_point> lastCompletionAt;
        int chainCount = 0;
        // The last completed run, or a flow it called, held a node whose
        // writes are not recorded.
        bool untrackedWrites = false;
        // A flow called by a run not yet completed held such a node.
        bool calledUntracked = false;
        bool operator==(const WorkflowState&) const = default;
    };

    explicit TriggerLoopBreaker(const WallClock& clock) : m_clock(clock) { }

    static TriggerLoopBreaker& shared();

    // Records a fire now; true when the flow is re-triggering itself and
    // should be paused (its state is then forgotten).
    [[nodiscard]] bool recordFire(const QUuid& workflowID, const Fire& fire);
    // A fire that names no path.
    [[nodiscard]] bool recordFire(const QUuid& workflowID);
    // Records that a top-level run of the flow finished now, and whether it
    // held a node whose writes are not recorded.
    void recordCompletion(const QUuid& workflowID, bool untrackedWrites);
    // A flow called (at any depth) by a run of `topWorkflowID` held a node
    // whose writes are not recorded: that run's completion counts as one
    // that held it.
    void noteUntrackedWrites(const QUuid& topWorkflowID);
    // Forgets the flow, so its next fire starts a fresh chain (a flow that was
    // disarmed, or is about to run for an agent).
    void forget(const QUuid& workflowID);

    std::optional<WorkflowState> state(const QUuid& workflowID) const;

private:
    const WallClock& m_clock;
    mutable std::mutex m_mutex;
    QHash<QUuid, WorkflowState> m_states;
};
