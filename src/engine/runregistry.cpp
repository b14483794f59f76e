#include "engine/runregistry.h"

#include "platform/wallclock.h"

RunRegistry::RunRegistry(const WallClock& clock, QObject* parent) : QObject(parent), m_clock(clock) { }

QUuid RunRegistry::beginRun(const QUuid& workflowID)
{
    const QUuid id = QUuid::createUuid();
    emit activeRunsAboutToChange();
    index(*m_activeRuns.insert(id, RunInfo { id, workflowID, m_clock.now(), {} }));
    emit activeRunsChanged();
    return id;
}

void RunRegistry::endRun(const QUuid& runID)
{
    emit activeRunsAboutToChange();
    if (const auto found = m_activeRuns.constFind(runID); found != m_activeRuns.constEnd()) {
        unindex(*found);
        m_activeRuns.erase(found);
    }
    emit activeRunsChanged();
}

void RunRegistry::index(const RunInfo& info)
{
    const RunOrder order { info.startTime.toMSecsSinceEpoch(), ++m_registered };
    m_orderOfRun.insert(info.id, order);
    m_runsByFlow[info.workflowID].emplace(order, info.id);
    m_running.insert(info.workflowID);
}

void RunRegistry::unindex(const RunInfo& info)
{
    const auto flow = m_runsByFlow.find(info.workflowID);
    if (flow == m_runsByFlow.end())
        return;
    flow->erase(m_orderOfRun.take(info.id));
    if (flow->empty()) {
        m_runsByFlow.erase(flow);
        m_running.remove(info.workflowID);
    }
}

void RunRegistry::reindex()
{
    m_runsByFlow.clear();
    m_orderOfRun.clear();
    m_running.clear();
    for (const RunInfo& info : std::as_const(m_activeRuns))
        index(info);
}

void RunRegistry::updateProgress(const QUuid& runID, const QUuid& nodeID, const NodeExecutionStatus& status)
{
    auto found = m_activeRuns.find(runID);
    if (found == m_activeRuns.end())
        return;
    if (status.is(NodeExecutionStatus::Kind::idle) || status.is(NodeExecutionStatus::Kind::incoming))
        return;
    emit activeRunsAboutToChange();
    RunProgress& progress = found->progress;
    switch (status.kind()) {
    case NodeExecutionStatus::Kind::idle:
    case NodeExecutionStatus::Kind::incoming:
        break;
    case NodeExecutionStatus::Kind::running:
        progress.currentNodeID = nodeID;
        break;
    case NodeExecutionStatus::Kind::success:
    case NodeExecutionStatus::Kind::skipped:
    case NodeExecutionStatus::Kind::disabled:
    case NodeExecutionStatus::Kind::failed:
    case NodeExecutionStatus::Kind::deadEnd:
        progress.completedNodeIDs.insert(nodeID);
        if (status.is(NodeExecutionStatus::Kind::failed))
            progress.failedNodeIDs.insert(nodeID);
        else
            progress.failedNodeIDs.remove(nodeID);
        if (progress.currentNodeID == nodeID)
            progress.currentNodeID.reset();
        break;
    }
    emit activeRunsChanged();
}

void RunRegistry::resetProgress(const QUuid& runID)
{
    auto found = m_activeRuns.find(runID);
    if (found == m_activeRuns.end())
        return;
    emit activeRunsAboutToChange();
    found->progress = {};
    emit activeRunsChanged();
}

std::optional<RunRegistry::RunProgress> RunRegistry::activeRun(const QUuid& workflowID) const
{
    const auto flow = m_runsByFlow.constFind(workflowID);
    if (flow == m_runsByFlow.constEnd() || flow->empty())
        return std::nullopt;
    return m_activeRuns.value(flow->rbegin()->second).progress;
}

void RunRegistry::setActiveRuns(const QHash<QUuid, RunInfo>& runs)
{
    emit activeRunsAboutToChange();
    m_activeRuns = runs;
    reindex();
    emit activeRunsChanged();
}
