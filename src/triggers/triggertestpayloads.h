#pragma once

#include "model/payload.h"

#include <QDateTime>
#include <QList>

#include <functional>

class NodeTypeRegistry;
struct RunningApplication;
class Workflow;
class WorkflowNode;

// The payloads that stand in for real trigger events when a flow runs
// without one: the editor's test runs and manual runs from the menu bar.
// Each carries "timestamp", the current time as ISO 8601 text in UTC.
namespace TriggerTestPayloads {

Payload webhook(const PayloadValue& body, const WorkflowNode& node, const QDateTime& now);
Payload clipboard(const QString& text, const QDateTime& now);
// "bundleID": what the real trigger sends for the application, its desktop
// entry's id (see bundleIDOf).
Payload appEvent(const QString& appName, const QString& event, const QString& bundleID, const QDateTime& now);
Payload directory(const QString& path, const QString& changeType, const QDateTime& now);
Payload photo(const QString& path, bool isScreenshot, const QDateTime& now);
// The manual input trigger's payload, laid over the node's custom arguments
// (each a text, a built key winning over an argument of the same name).
Payload input(const WorkflowNode& node, const QDateTime& now);
Payload customArgs(const WorkflowNode& node);
// What a file action node's test run starts with: the chosen file.
Payload file(const QString& path, const QDateTime& now);

// The applications running now, in the watcher's order. Empty: this user's,
// from the process table and the desktop entries.
using RunningApplications = std::function<QList<RunningApplication>()>;

// The desktop entry id of the first running application whose name equals
// `name` ignoring case; empty when none does.
QString bundleIDOf(const QString& name, const QList<RunningApplication>& running);

}  // namespace TriggerTestPayloads

// The payload a manual run of the flow starts with, from the test inputs
// stored on its entry nodes; the last entry node that has usable ones decides.
// Empty when none has. An app-event trigger looks its application up among
// `running` (only then is it called).
Payload simulatedTriggerPayload(const Workflow& workflow, const NodeTypeRegistry& types,
                                const QDateTime& now = QDateTime::currentDateTimeUtc(),
                                const TriggerTestPayloads::RunningApplications& running = {});
