#pragma once

#include "engine/executionrun.h"
#include "model/payloadvalue.h"
#include "model/workflowsnapshot.h"

#include <QString>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;

// Which output of a finished run counts as the flow's result, and how that
// was decided. `source` is one of "explicit:<label>" (the flow's result
// node), "auto:<label>" (the "result" entry of the single leaf that ran),
// "none:side-effect" (one leaf without a "result" entry), "none:dead-end"
// (no leaf ran) or "ambiguous:multi-leaf:<labels>" (the leaves' labels in
// code-point order of their normalised forms, joined by ","). A node's label
// is its display name, or "node" for an id the flow does not hold.
struct FlowResult {
    std::optional<PayloadValue> value;
    QString source;
    bool operator==(const FlowResult&) const = default;
};

// Whether the run holds a record for the node that is neither skipped nor
// disabled (failed and dead-end nodes ran).
bool didNodeRun(const QUuid& nodeID, const ExecutionRun& run);

// Whether none of the nodes that the node's outgoing connections lead to ran.
bool isRunLeaf(const QUuid& nodeID, const WorkflowSnapshot& flow, const ExecutionRun& run);

// Never fails: a result node that is gone, did not run or gave nothing is
// passed over and the leaves decide.
FlowResult resolveFlowResult(const ExecutionRun& run, const WorkflowSnapshot& flow, const NodeTypeRegistry& types);
FlowResult resolveFlowResult(const ExecutionRun& run, const WorkflowSnapshot& flow);
