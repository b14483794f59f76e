#pragma once

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"

#include <QList>

// The flow's trigger and emitter nodes as `types` defines them (the
// coordinator's catalogue, which a test may set apart from the flow's own).
inline QList<WorkflowNodePtr> entryNodesBy(const Workflow& flow, const NodeTypeRegistry& types)
{
    return flow.entryNodes(types);
}
