#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One stored run row as the history queries return it. `status` is the stored
// word unchanged; ExecutionStore::makeRun() turns the row into a run.
struct ExecutionRunSummary {
    QUuid id;
    QUuid workflowID;
    QDateTime startTime;
    std::optional<QDateTime> endTime;       // absent when stored as 0 or less
    QString status;
    std::optional<QString> resultsJSON;
    std::optional<QString> workflowName;    // where a query joins the flow's name in

    bool operator==(const ExecutionRunSummary&) const = default;
};

// One recent run of a flow as sparklines and pipeline dots show it.
struct RunStatusSample {
    QString status;
    QDateTime startTime;
    std::optional<QDateTime> endTime;

    bool operator==(const RunStatusSample&) const = default;
};
