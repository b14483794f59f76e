#pragma once

#include "engine/nodeexecutionrecord.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

enum class ExecutionRunStatus { Running, Completed, Failed, Cancelled };

// One run of a flow: the run's own facts and one record per node that took
// part, keyed by the node's id. A plain value; the engine builds it, hands the
// finished run to its caller, and the execution store saves it.
struct ExecutionRun {
    QUuid id;
    QUuid workflowID;
    QDateTime startTime;
    std::optional<QDateTime> endTime;   // absent while the run goes on
    ExecutionRunStatus status = ExecutionRunStatus::Running;
    // At most one record per node, under the record's nodeID.
    QHash<QUuid, NodeExecutionRecord> nodeResults;

    // A new running run of `workflowID` with a fresh id and no records.
    static ExecutionRun started(const QUuid& workflowID, const QDateTime& startTime);

    // Keeps `record` under its nodeID, replacing an earlier record of the node.
    void storeRecord(const NodeExecutionRecord& record);
    void storeRecord(NodeExecutionRecord&& record);

    bool operator==(const ExecutionRun&) const = default;
};

// "running", "completed", "failed", "cancelled": the stored word of a run status.
QString runStatusWord(ExecutionRunStatus status);
// Reads a stored word back; any word that is none of the four gives completed.
ExecutionRunStatus runStatusFromWord(const QString& word);
