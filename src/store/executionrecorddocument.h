#pragma once

#include "engine/nodeexecutionrecord.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

// The results document: how a run's node records travel inside its row. One
// JSON object whose members are named by node id (upper-case UUID text); each
// holds one record: "nodeID", "nodeName", "nodeTypeID", "status" (the node
// status word), "startTime", "endTime" (seconds since 1970), "durationMs",
// "error", "annotation", "inputPayload", "outputPayload". Absent optionals are
// left out. The record's own id and its outlet payloads are not kept.

// Writes the document. Input and output payload values longer than the spill
// limit go to files in `runFolder` first (named node id + "-in"/"-out" + key).
// A top-level value with no JSON form (a number that is not finite) is kept
// as the text it shows, so one odd value never costs the whole run its history.
[[nodiscard]] std::expected<QString, QString> encodeResultsDocument(
    const QHash<QUuid, NodeExecutionRecord>& records, const QString& runFolder);

// Reads a document back. Text that is not a JSON object gives no records; a
// member whose name is not a node id, or whose record is malformed, is left out
// and the others are kept. Each record gets a fresh id; a missing start time
// becomes `now` and a missing end time the run's own end time.
QHash<QUuid, NodeExecutionRecord> decodeResultsDocument(const QString& text,
                                                        const std::optional<QDateTime>& runEndTime,
                                                        const QDateTime& now);
