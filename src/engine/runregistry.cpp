#include "engine/runregistry.h"

#include "platform/wallclock.h"

RunRegistry::RunRegistry(const WallClock& clock, QObject* parent) : QObject(parent), m_clock(clock) { }

QUuid RunRegistry::beginRun(const QUuid& workflowID)
{
    const QUuid id = QUuid::createUuid();
    emit activeRunsAboutToChange();
    m_activeRuns.insert(id, RunInfo { id, workflowID, m_clock.now(), {} });
    emit activeRunsChanged();
    return id;
}

void RunRegistry::endRun(const QUuid& runID)
{
    emit activeRunsAboutToChange();
    m_activeRuns.remove(runID);
    emit activeRunsChanged();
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
    const RunInfo* kept = nullptr;
    for (const RunInfo& info : m_activeRuns) {
        if (info.workflowID != workflowID)
            continue;
        if (!kept || kept->startTime < info.startTime)
            kept = &info;
    }
    if (!kept)
        return std::nullopt;
    return kept->progress;
}

QSet<QUuid> RunRegistry::runningWorkflowIDs() const
{
    QSet<QUuid> ids;
    for (const RunInfo& info : m_activeRuns)
        ids.insert(info.workflowID);
    return ids;
}

void RunRegistry::setActiveRuns(const QHash<QUuid, RunInfo>& runs)
{
    emit activeRunsAboutToChange();
    m_activeRuns = runs;
    emit activeRunsChanged();
}
