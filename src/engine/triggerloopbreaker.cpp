#include "engine/triggerloopbreaker.h"

TriggerLoopBreaker& TriggerLoopBreaker::shared()
{
    static TriggerLoopBreaker instance(SystemClock::shared());
    return instance;
}

bool TriggerLoopBreaker::recordFire(const QUuid& workflowID, const Fire& fire)
{
    const auto now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    WorkflowState& state = m_states[workflowID];
    const bool mayBeOwn = fire.path.isEmpty() || fire.ownWrite || state.untrackedWrites;
    int chain = 0;
    if (mayBeOwn && state.lastFireAt && state.lastCompletionAt && !(*state.lastCompletionAt < *state.lastFireAt)
        && now - *state.lastCompletionAt <= std::chrono::duration<double>(refireWindowSeconds))
        chain = state.chainCount + 1;
    state.chainCount = chain;
    state.lastFireAt = now;
    if (chain >= loopThreshold) {
        m_states.remove(workflowID);
        return true;
    }
    return false;
}

bool TriggerLoopBreaker::recordFire(const QUuid& workflowID)
{
    return recordFire(workflowID, Fire{});
}

void TriggerLoopBreaker::recordCompletion(const QUuid& workflowID, bool untrackedWrites)
{
    const auto now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    WorkflowState& state = m_states[workflowID];
    state.lastCompletionAt = now;
    state.untrackedWrites = untrackedWrites || state.calledUntracked;
    state.calledUntracked = false;
}

void TriggerLoopBreaker::noteUntrackedWrites(const QUuid& topWorkflowID)
{
    std::lock_guard lock(m_mutex);
    m_states[topWorkflowID].calledUntracked = true;
}

void TriggerLoopBreaker::forget(const QUuid& workflowID)
{
    std::lock_guard lock(m_mutex);
    m_states.remove(workflowID);
}

std::optional<TriggerLoopBreaker::WorkflowState> TriggerLoopBreaker::state(const QUuid& workflowID) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_states.constFind(workflowID);
    if (found == m_states.constEnd())
        return std::nullopt;
    return *found;
}
