#include "engine/executionrun.h"

ExecutionRun ExecutionRun::started(const QUuid& workflowID, const QDateTime& startTime)
{
    ExecutionRun run;
    run.id = QUuid::createUuid();
    run.workflowID = workflowID;
    run.startTime = startTime;
    return run;
}

void ExecutionRun::storeRecord(const NodeExecutionRecord& record)
{
    nodeResults.insert(record.nodeID, record);
}

void ExecutionRun::storeRecord(NodeExecutionRecord&& record)
{
    // A loop stores a record per node and iteration: the earlier one is
    // replaced where it stands.
    auto stored = nodeResults.find(record.nodeID);
    if (stored != nodeResults.end()) {
        *stored = std::move(record);
        return;
    }
    const QUuid nodeID = record.nodeID;
    nodeResults.emplace(nodeID, std::move(record));
}

QString runStatusWord(ExecutionRunStatus status)
{
    switch (status) {
    case ExecutionRunStatus::Running: return QStringLiteral("running");
    case ExecutionRunStatus::Completed: return QStringLiteral("completed");
    case ExecutionRunStatus::Failed: return QStringLiteral("failed");
    case ExecutionRunStatus::Cancelled: return QStringLiteral("cancelled");
    }
    return QStringLiteral("completed");
}

ExecutionRunStatus runStatusFromWord(const QString& word)
{
    if (word == u"running")
        return ExecutionRunStatus::Running;
    if (word == u"failed")
        return ExecutionRunStatus::Failed;
    if (word == u"cancelled")
        return ExecutionRunStatus::Cancelled;
    return ExecutionRunStatus::Completed;
}
