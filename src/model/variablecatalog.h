#pragma once

#include "catalog/nodetypedefinition.h"
#include "model/workflowsnapshot.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

class NodeTypeRegistry;

// The payload keys the editor offers a node: a static forecast from the flow's
// graph and configuration, never from a real run.
class VariableCatalog {
public:
    // What the nodes upstream of `nodeID` put into the payload: a depth-first,
    // pre-order walk against the connections, nearer nodes first, each node
    // visited once, a key offered once (the nearest node's entry wins).
    static QList<PayloadVariable> availableVariables(const WorkflowSnapshot& flow, const QUuid& nodeID,
                                                     const NodeTypeRegistry& registry);

    // The variables one node adds, from its type's declared outputs adjusted
    // by its configuration for the types whose keys the user names.
    static QList<PayloadVariable> variableCatalog(const WorkflowNodeData& node,
                                                  const NodeTypeDefinition& definition);

    // The payload keys the system-event trigger emits for an event name.
    static QSet<QString> systemEventVariableKeys(const QString& eventName);
};
