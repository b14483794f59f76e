#pragma once

#include "model/payload.h"

#include <QDateTime>

class NodeTypeRegistry;
class Workflow;
class WorkflowNode;

// The payloads that stand in for real trigger events when a flow runs
// without one: the editor's test runs and manual runs from the menu bar.
// Each carries "timestamp", the current time as ISO 8601 text in UTC.
namespace TriggerTestPayloads {

Payload webhook(const PayloadValue& body, const WorkflowNode& node, const QDateTime& now);
Payload clipboard(const QString& text, const QDateTime& now);
Payload appEvent(const QString& appName, const QString& event, const QDateTime& now);
Payload directory(const QString& path, const QString& changeType, const QDateTime& now);
Payload photo(const QString& path, bool isScreenshot, const QDateTime& now);
// The manual input trigger's payload, laid over the node's custom arguments
// (each a text, a built key winning over an argument of the same name).
Payload input(const WorkflowNode& node, const QDateTime& now);
Payload customArgs(const WorkflowNode& node);
// What a file action node's test run starts with: the chosen file.
Payload file(const QString& path, const QDateTime& now);

}  // namespace TriggerTestPayloads

// The payload a manual run of the flow starts with, from the test inputs
// stored on its entry nodes; the last entry node that has usable ones decides.
// Empty when none has.
Payload simulatedTriggerPayload(const Workflow& workflow, const NodeTypeRegistry& types,
                                const QDateTime& now = QDateTime::currentDateTimeUtc());
