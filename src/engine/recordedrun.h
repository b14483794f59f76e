#pragma once

#include "model/payload.h"

#include <QString>
#include <QUuid>

#include <optional>

// An event whose run was stored as running before its sender was answered
// (a webhook's 200) carries that run's id in its payload, through the
// queues between its trigger and its run, until the run starts under that
// id: the run's record then replaces the one stored for the event, and an
// event that never reaches a run (a crash meanwhile) still leaves its row.
namespace RecordedRun {

// The payload key of the id; a run takes it out before its nodes see it.
inline const QString payloadKey = QStringLiteral("_recordedRunID");

// `payload` carrying `runID`, which this process has just stored. Any
// thread.
Payload carrying(Payload payload, const QUuid& runID);

// Takes the key out of `payload` and gives the id it carries when that id
// was handed out by carrying() and not taken yet: a payload made elsewhere
// (an agent's, a flow's own values) never chooses the row a run writes.
// Any thread.
std::optional<QUuid> take(Payload& payload);

}  // namespace RecordedRun
