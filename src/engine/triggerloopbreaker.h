#pragma once

#include "platform/wallclock.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <mutex>
#include <optional>

// Notices a flow whose file trigger keeps firing again right after each of
// its runs completes, so that the trigger coordinator can pause it.
//
// Only a fire the flow may have caused itself counts toward a loop: one for
// a path its own runs wrote, or for a path that fired before (the same file
// touched again and again). A burst of distinct files from outside arrives
// as quickly after each completion as a loop does, but it is work: such a
// fire breaks a chain instead of adding to it.
class TriggerLoopBreaker {
public:
    static constexpr double refireWindowSeconds = 10.0;
    static constexpr int loopThreshold = 5;
    // How long a fired path is remembered, so a later fire for it reads as
    // the same path firing again.
    static constexpr double pathMemorySeconds = 300.0;

    struct Fire {
        // The event's path; empty when it names none, and then the fire
        // counts as it always did, by its timing alone.
        QString path;
        // The flow's runs wrote the path recently.
        bool ownWrite = false;
    };

    struct WorkflowState {
        std::optional<QDateTime> lastFireAt;
        std::optional<QDateTime> lastCompletionAt;
        int chainCount = 0;
        // When each path last fired; pruned of what is older than the path
        // memory once the table doubles.
        QHash<QString, QDateTime> firedPaths;
        qsizetype pruneAt = 256;
        bool operator==(const WorkflowState&) const = default;
    };

    explicit TriggerLoopBreaker(const WallClock& clock) : m_clock(clock) { }

    static TriggerLoopBreaker& shared();

    // Records a fire now; true when the flow is re-triggering itself and
    // should be paused (its state is then forgotten).
    [[nodiscard]] bool recordFire(const QUuid& workflowID, const Fire& fire);
    // A fire that names no path.
    [[nodiscard]] bool recordFire(const QUuid& workflowID);
    // Records that a top-level run of the flow finished now.
    void recordCompletion(const QUuid& workflowID);
    // Forgets the flow, so its next fire starts a fresh chain (a flow that was
    // disarmed, or is about to run for an agent).
    void forget(const QUuid& workflowID);

    std::optional<WorkflowState> state(const QUuid& workflowID) const;

private:
    const WallClock& m_clock;
    mutable std::mutex m_mutex;
    QHash<QUuid, WorkflowState> m_states;
};
