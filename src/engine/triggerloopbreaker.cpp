#include "engine/triggerloopbreaker.h"

TriggerLoopBreaker& TriggerLoopBreaker::shared()
{
    static TriggerLoopBreaker instance(SystemClock::shared());
    return instance;
}

bool TriggerLoopBreaker::recordFire(const QUuid& workflowID)
{
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_mutex);
    WorkflowState state = m_states.value(workflowID);
    int chain = 0;
    if (state.lastFireAt && state.lastCompletionAt && !(*state.lastCompletionAt < *state.lastFireAt)
        && !(now < *state.lastCompletionAt)
        && state.lastCompletionAt->msecsTo(now) <= qint64(refireWindowSeconds * 1000))
        chain = state.chainCount + 1;
    state.chainCount = chain;
    state.lastFireAt = now;
    if (chain >= loopThreshold) {
        m_states.remove(workflowID);
        return true;
    }
    m_states.insert(workflowID, state);
    return false;
}

void TriggerLoopBreaker::recordCompletion(const QUuid& workflowID)
{
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_mutex);
    WorkflowState state = m_states.value(workflowID);
    state.lastCompletionAt = now;
    m_states.insert(workflowID, state);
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
