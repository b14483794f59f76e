#include "engine/breakpointtable.h"

#include "engine/workerpool.h"

#include <QCoreApplication>

BreakpointTable& BreakpointTable::shared()
{
    // Often first reached from a worker: the table belongs to the main thread.
    static BreakpointTable* table = [] {
        auto* made = new BreakpointTable;
        if (QCoreApplication* app = QCoreApplication::instance())
            made->moveToThread(app->thread());
        return made;
    }();
    return *table;
}

BreakpointTable::Wake BreakpointTable::wait(const QUuid& runID, const QUuid& nodeID, std::stop_token stop)
{
    auto waiter = std::make_shared<Waiter>(Waiter { runID, nodeID, false });
    {
        std::lock_guard lock(m_mutex);
        if (m_released.contains(runID))
            return Wake::Resumed;
        m_waiters.append(waiter);
        m_changed.notify_all();
    }
    emit pausedNodeIDsChanged();

    WorkerPool::blocking([&] {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, stop, [&] { return waiter->woken; });
        m_waiters.removeOne(waiter);
    });
    emit pausedNodeIDsChanged();
    return waiter->woken ? Wake::Resumed : Wake::Cancelled;
}

void BreakpointTable::wakeLocked(const std::shared_ptr<Waiter>& waiter)
{
    waiter->woken = true;
}

void BreakpointTable::resume(const QUuid& nodeID)
{
    std::lock_guard lock(m_mutex);
    for (const auto& waiter : std::as_const(m_waiters)) {
        if (waiter->nodeID == nodeID && !waiter->woken) {
            wakeLocked(waiter);
            break;
        }
    }
    m_changed.notify_all();
}

void BreakpointTable::resume(const QUuid& runID, const QUuid& nodeID)
{
    std::lock_guard lock(m_mutex);
    for (const auto& waiter : std::as_const(m_waiters)) {
        if (waiter->runID == runID && waiter->nodeID == nodeID)
            wakeLocked(waiter);
    }
    m_changed.notify_all();
}

void BreakpointTable::wakeRunLocked(const QUuid& runID)
{
    for (const auto& waiter : std::as_const(m_waiters)) {
        if (waiter->runID == runID)
            wakeLocked(waiter);
    }
    m_changed.notify_all();
}

void BreakpointTable::resumeRun(const QUuid& runID)
{
    std::lock_guard lock(m_mutex);
    wakeRunLocked(runID);
}

void BreakpointTable::releaseRun(const QUuid& runID)
{
    std::lock_guard lock(m_mutex);
    m_released.insert(runID);
    wakeRunLocked(runID);
}

void BreakpointTable::forgetRun(const QUuid& runID)
{
    std::lock_guard lock(m_mutex);
    m_released.remove(runID);
}

void BreakpointTable::resumeAll()
{
    std::lock_guard lock(m_mutex);
    for (const auto& waiter : std::as_const(m_waiters))
        wakeLocked(waiter);
    m_changed.notify_all();
}

QSet<QUuid> BreakpointTable::pausedNodeIDs() const
{
    std::lock_guard lock(m_mutex);
    QSet<QUuid> ids;
    for (const auto& waiter : m_waiters) {
        if (!waiter->woken)
            ids.insert(waiter->nodeID);
    }
    return ids;
}

QList<QUuid> BreakpointTable::waitingNodes(const QUuid& runID) const
{
    std::lock_guard lock(m_mutex);
    QList<QUuid> ids;
    for (const auto& waiter : m_waiters) {
        if (waiter->runID == runID && !waiter->woken)
            ids.append(waiter->nodeID);
    }
    return ids;
}

int BreakpointTable::waiterCount() const
{
    std::lock_guard lock(m_mutex);
    int count = 0;
    for (const auto& waiter : m_waiters)
        count += waiter->woken ? 0 : 1;
    return count;
}
