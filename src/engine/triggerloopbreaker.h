#pragma once

#include "platform/wallclock.h"

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include <mutex>
#include <optional>

// Notices a flow whose file trigger keeps firing again right after each of
// its runs completes, so that the trigger coordinator can pause it.
class TriggerLoopBreaker {
public:
    static constexpr double refireWindowSeconds = 10.0;
    static constexpr int loopThreshold = 5;

    struct WorkflowState {
        std::optional<QDateTime> lastFireAt;
        std::optional<QDateTime> lastCompletionAt;
        int chainCount = 0;
        bool operator==(const WorkflowState&) const = default;
    };

    explicit TriggerLoopBreaker(const WallClock& clock) : m_clock(clock) { }

    static TriggerLoopBreaker& shared();

    // Records a fire now; true when the flow is re-triggering itself and
    // should be paused (its state is then forgotten).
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
