#pragma once

#include "model/nodeexecutionstatus.h"
#include "model/payload.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

// What one node step left behind in a run: who ran, when, with which payloads
// and how it ended. A plain value; the engine fills it while the node runs and
// the execution store saves and rebuilds it.
struct NodeExecutionRecord {
    QUuid id;                       // the record's own id, new for every record
    QUuid nodeID;
    QString nodeName;               // the name shown for the node when the record was made
    QString nodeTypeID;
    QDateTime startTime;
    std::optional<QDateTime> endTime;   // absent while the node runs
    NodeExecutionStatus status = NodeExecutionStatus::running();
    std::optional<Payload> inputPayload;
    std::optional<Payload> outputPayload;
    // Per-outlet payloads of a node that routed its output to several outlets.
    std::optional<QMap<QString, Payload>> outletPayloads;
    // The failure text of a failed node; during a run it may hold the branch
    // marker ("__branch:" + outlet label), which the engine removes before the
    // run ends.
    std::optional<QString> error;
    std::optional<QString> annotation;

    // A running record for `nodeID` with a fresh id.
    static NodeExecutionRecord started(const QUuid& nodeID, const QString& nodeName, const QString& nodeTypeID,
                                       const QDateTime& startTime);

    // Milliseconds from start to end, truncated toward zero; negative when the
    // end lies before the start; absent while there is no end. Worked out on
    // every read, never stored with the record.
    std::optional<qint64> durationMs() const;

    // Field by field; statuses are equal when their kind and text are.
    bool operator==(const NodeExecutionRecord& other) const;
};

// Whether two statuses have the same kind and the same message or reason.
bool sameNodeStatus(const NodeExecutionStatus& a, const NodeExecutionStatus& b);

// The word of a node status in stored run records and in playback events:
// "idle" (idle and incoming), "running", "success" (success and dead end, whose
// reason is dropped), "skipped", "disabled", "failed:" + message.
QString nodeStatusWord(const NodeExecutionStatus& status);

// Reads a stored word back: "failed:" + text gives failed with that text (maybe
// empty); "running", "success", "skipped" and "disabled" match exactly; every
// other word, "idle" included, gives idle.
NodeExecutionStatus nodeStatusFromWord(const QString& word);
