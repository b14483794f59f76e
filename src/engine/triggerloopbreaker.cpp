#include "engine/triggerloopbreaker.h"

#include "platform/filenames.h"

#include <sys/stat.h>
#include <time.h>

TriggerLoopBreaker& TriggerLoopBreaker::shared()
{
    static TriggerLoopBreaker instance(SystemClock::shared());
    return instance;
}

namespace {

qint64 nanosecondsOf(const timespec& time)
{
    return qint64(time.tv_sec) * 1'000'000'000 + qint64(time.tv_nsec);
}

qint64 readClock(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return nanosecondsOf(now);
}

std::optional<TriggerLoopBreaker::ChangeStamps> stampsAt(const QByteArray& path)
{
    struct stat status {};
    if (path.isEmpty() || ::lstat(path.constData(), &status) != 0)
        return std::nullopt;
    return TriggerLoopBreaker::ChangeStamps { nanosecondsOf(status.st_mtim), nanosecondsOf(status.st_ctim) };
}

// Where a fire may join a chain: the cause's re-entries and flows.
struct Cause {
    int count = 0;
    QList<QUuid> chain;
};

} // namespace

std::optional<TriggerLoopBreaker::ChangeStamps> TriggerLoopBreaker::changeStampsOf(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray encoded = encodeFileName(path);
    if (auto own = stampsAt(encoded))
        return own;
    const qsizetype slash = encoded.lastIndexOf('/');
    if (slash < 0)
        return std::nullopt;
    return stampsAt(slash == 0 ? QByteArray("/") : encoded.left(slash));
}

bool TriggerLoopBreaker::FileSpan::contains(const ChangeStamps& stamps) const
{
    const auto within = [this](qint64 at) { return fromNs <= at && at <= toNs; };
    return within(stamps.modifiedNs) || within(stamps.changedNs);
}

qint64 TriggerLoopBreaker::fileClockFloorNs()
{
    return readClock(CLOCK_REALTIME_COARSE);
}

qint64 TriggerLoopBreaker::fileClockCeilingNs()
{
    return readClock(CLOCK_REALTIME);
}

std::optional<TriggerLoopBreaker::Loop> TriggerLoopBreaker::recordFire(const QUuid& workflowID, const Fire& fire)
{
    const auto now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    WorkflowState& state = m_states[workflowID];

    // The causes this fire may have, the one that makes the longest run of
    // re-entries winning.
    std::optional<Cause> best;
    const auto consider = [&](const Cause& cause) {
        if (!best || cause.count > best->count)
            best = cause;
    };
    const auto changedIn = [&](const std::optional<FileSpan>& span) {
        return span && fire.changed && span->contains(*fire.changed);
    };
    // The flow's own last run: a fire after it completed, within the window.
    const bool afterOwnRun = state.lastFireAt && state.lastCompletionAt
                             && !(*state.lastCompletionAt < *state.lastFireAt) && !(now < *state.lastCompletionAt)
                             && now - *state.lastCompletionAt <= std::chrono::duration<double>(refireWindowSeconds);
    const bool ownDoing = fire.path.isEmpty() || fire.ownWrite || changedIn(state.untrackedSpan);
    if (afterOwnRun && ownDoing)
        consider({ state.chainCount, state.chain });
    // Another flow's run wrote the path, or ran a script while it changed.
    const auto otherCause = [&](const QUuid& other) {
        const auto found = m_states.constFind(other);
        if (found == m_states.constEnd() || found->chain.isEmpty())
            return Cause { 0, { other } };
        return Cause { found->chainCount, found->chain };
    };
    if (!fire.path.isEmpty()) {
        for (const QUuid& writer : fire.writers) {
            if (writer != workflowID)
                consider(otherCause(writer));
        }
        if (fire.changed) {
            for (auto it = m_states.cbegin(); it != m_states.cend(); ++it) {
                if (it.key() != workflowID && changedIn(it->untrackedSpan))
                    consider(otherCause(it.key()));
            }
        }
    }

    Cause joined;
    if (best) {
        joined.count = best->count + (best->chain.contains(workflowID) ? 1 : 0);
        joined.chain = best->chain;
    }
    joined.chain.append(workflowID);
    if (joined.chain.size() > chainMemory)
        joined.chain.remove(0, joined.chain.size() - chainMemory);
    state.chainCount = joined.count;
    state.chain = joined.chain;
    state.lastFireAt = now;
    if (joined.count < loopThreshold)
        return std::nullopt;

    // The flows that fed each other: those that fired since this flow's
    // previous fire in the chain.
    const qsizetype previous = joined.chain.lastIndexOf(workflowID, joined.chain.size() - 2);
    Loop loop { { workflowID } };
    for (qsizetype i = previous + 1; i < joined.chain.size() - 1; ++i) {
        if (!loop.flows.contains(joined.chain.at(i)))
            loop.flows.append(joined.chain.at(i));
    }
    m_states.remove(workflowID);
    return loop;
}

std::optional<TriggerLoopBreaker::Loop> TriggerLoopBreaker::recordFire(const QUuid& workflowID)
{
    return recordFire(workflowID, Fire {});
}

void TriggerLoopBreaker::recordCompletion(const QUuid& workflowID, const Completion& completion)
{
    const auto now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    WorkflowState& state = m_states[workflowID];
    state.lastCompletionAt = now;
    if (completion.ranUntracked || state.calledUntracked)
        state.untrackedSpan = completion.span;
    else
        state.untrackedSpan.reset();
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
