#include "engine/triggerloopbreaker.h"

#include <algorithm>

TriggerLoopBreaker& TriggerLoopBreaker::shared()
{
    static TriggerLoopBreaker instance(SystemClock::shared());
    return instance;
}

namespace {

void forgetOldFiredPaths(TriggerLoopBreaker::WorkflowState& state, const QDateTime& now)
{
    const QDateTime oldest = now.addMSecs(-qint64(TriggerLoopBreaker::pathMemorySeconds * 1000.0));
    for (auto it = state.firedPaths.begin(); it != state.firedPaths.end();) {
        if (it.value() < oldest)
            it = state.firedPaths.erase(it);
        else
            ++it;
    }
    state.pruneAt = std::max<qsizetype>(256, state.firedPaths.size() * 2);
}

} // namespace

bool TriggerLoopBreaker::recordFire(const QUuid& workflowID, const Fire& fire)
{
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_mutex);
    WorkflowState& state = m_states[workflowID];
    bool mayBeOwn = fire.path.isEmpty() || fire.ownWrite;
    if (!fire.path.isEmpty()) {
        auto earlier = state.firedPaths.find(fire.path);
        if (earlier != state.firedPaths.end()) {
            mayBeOwn = mayBeOwn || earlier.value().msecsTo(now) <= qint64(pathMemorySeconds * 1000.0);
            earlier.value() = now;
        } else {
            state.firedPaths.insert(fire.path, now);
            if (state.firedPaths.size() > state.pruneAt)
                forgetOldFiredPaths(state, now);
        }
    }
    int chain = 0;
    if (mayBeOwn && state.lastFireAt && state.lastCompletionAt && !(*state.lastCompletionAt < *state.lastFireAt)
        && !(now < *state.lastCompletionAt)
        && state.lastCompletionAt->msecsTo(now) <= qint64(refireWindowSeconds * 1000))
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
