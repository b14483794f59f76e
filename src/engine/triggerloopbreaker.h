#pragma once

#include "platform/wallclock.h"

#include <QHash>
#include <QList>
#include <QUuid>

#include <chrono>
#include <mutex>
#include <optional>

// Notices file triggers that keep firing because of what runs wrote, so that
// the trigger coordinator can pause the flow whose fire closes the loop.
//
// A loop is a loop whoever causes it. Every fire carries a chain: the fires
// that led to it, one flow's run writing what fired the next. A fire joins
// the chain of a run that may have caused it: a run of any flow that wrote
// the path (or a flow it called), or a run in which a node whose writes are
// not recorded (a script) ran while the path changed. A fire of a flow that
// the chain holds already is a re-entry; the fifth re-entry in a row is a
// loop, whether the chain runs through one flow or several. An outside
// program touching a path, however often, or a burst of distinct files from
// outside starts no chain: such a fire begins a fresh one.
//
// A flow's own re-fires are timed as they always were: a fire joins the
// chain of the flow's own last run only when it came after that run
// completed and within the re-fire window.
class TriggerLoopBreaker {
public:
    static constexpr double refireWindowSeconds = 10.0;
    static constexpr int loopThreshold = 5;

    // Times as the file system stamps them, in nanoseconds since the epoch.
    struct ChangeStamps {
        qint64 modifiedNs = 0;
        qint64 changedNs = 0; // the inode change: also a rename or move
        bool operator==(const ChangeStamps&) const = default;
    };
    // When a path last changed: its own stamps, or, once it is gone, its
    // folder's (the removal changed the folder). None when neither exists.
    static std::optional<ChangeStamps> changeStampsOf(const QString& path);

    // A run's span on the file system's clock, read so that it holds every
    // stamp the system gave while the run went on: the start on the coarse
    // clock the system stamps with (which lags the precise one), the end on
    // the precise clock.
    struct FileSpan {
        qint64 fromNs = 0;
        qint64 toNs = 0;
        bool contains(const ChangeStamps& stamps) const;
        bool operator==(const FileSpan&) const = default;
    };
    static qint64 fileClockFloorNs();
    static qint64 fileClockCeilingNs();

    struct Fire {
        // The event's path; empty when it names none, and then the fire
        // counts as it always did, by its timing alone.
        QString path;
        // The path holds what the flow's runs recently wrote there.
        bool ownWrite = false;
        // The flows whose recent runs left what the path holds (the top
        // flow of each writing run's call chain).
        QList<QUuid> writers;
        // When the path last changed, for the runs whose writes are not
        // recorded.
        std::optional<ChangeStamps> changed;
    };

    struct Completion {
        // The run's span on the file system's clock.
        FileSpan span;
        // A node whose writes are not recorded ran in it.
        bool ranUntracked = false;
    };

    // A loop found: the flows that feed each other, the one whose fire
    // closed it first, then the others in the order they fired.
    struct Loop {
        QList<QUuid> flows;
        bool operator==(const Loop&) const = default;
    };

    struct WorkflowState {
        // On the clock's monotonic reading: the window never follows a
        // change of the wall time.
        std::optional<std::chrono::steady_clock::time_point> lastFireAt;
        std::optional<std::chrono::steady_clock::time_point> lastCompletionAt;
        // Re-entries in a row in the chain of the flow's last fire.
        int chainCount = 0;
        // The flows of that chain, oldest first, the flow itself last (the
        // most recent ones only).
        QList<QUuid> chain;
        // The last completed run, or a flow it called, ran a node whose
        // writes are not recorded: the run's span.
        std::optional<FileSpan> untrackedSpan;
        // A flow called by a run not yet completed ran such a node.
        bool calledUntracked = false;
        bool operator==(const WorkflowState&) const = default;
    };

    explicit TriggerLoopBreaker(const WallClock& clock) : m_clock(clock) { }

    static TriggerLoopBreaker& shared();

    // Records a fire now; a loop when the flow is re-triggering itself,
    // alone or through other flows, and should be paused (its state is then
    // forgotten).
    [[nodiscard]] std::optional<Loop> recordFire(const QUuid& workflowID, const Fire& fire);
    // A fire that names no path.
    [[nodiscard]] std::optional<Loop> recordFire(const QUuid& workflowID);
    // Records that a top-level run of the flow finished now.
    void recordCompletion(const QUuid& workflowID, const Completion& completion);
    // A flow called (at any depth) by a run of `topWorkflowID` ran a node
    // whose writes are not recorded: that run's completion counts as one
    // that ran it.
    void noteUntrackedWrites(const QUuid& topWorkflowID);
    // Forgets the flow, so its next fire starts a fresh chain (a flow that was
    // disarmed, or is about to run for an agent).
    void forget(const QUuid& workflowID);

    std::optional<WorkflowState> state(const QUuid& workflowID) const;

    // How many flows of a chain are kept (the most recent).
    static constexpr int chainMemory = 32;

private:
    const WallClock& m_clock;
    mutable std::mutex m_mutex;
    QHash<QUuid, WorkflowState> m_states;
};
