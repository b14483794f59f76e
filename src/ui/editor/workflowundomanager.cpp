#include "ui/editor/workflowundomanager.h"

#include "model/workflow.h"

#include <QHashFunctions>
#include <QScopedValueRollback>

#include <ranges>

namespace {

// Putting a connection back must not leave the flow with a dangling or a
// doubled edge: its end nodes may have been deleted since, and the same
// connection (or one with the same ends and ports) may exist again. Such a
// connection is left out; nothing else about it is checked.
void putBackConnection(Workflow& workflow, const Connection& connection)
{
    if (!workflow.node(connection.sourceNodeID) || !workflow.node(connection.targetNodeID))
        return;
    for (const Connection& existing : workflow.connections()) {
        if (existing.id == connection.id
            || existing.matches(connection.sourceNodeID, connection.sourcePortID, connection.targetNodeID,
                                connection.targetPortID))
            return;
    }
    workflow.putConnection(connection);
}

// A connection's four ends: two connections with the same ends are the
// same edge, whatever their ids.
struct UndoConnectionEnds {
    QUuid source;
    QString sourcePort;
    QUuid target;
    QString targetPort;
    bool operator==(const UndoConnectionEnds&) const = default;
};

size_t qHash(const UndoConnectionEnds& ends, size_t seed = 0)
{
    return qHashMulti(seed, ends.source, ends.sourcePort, ends.target, ends.targetPort);
}

UndoConnectionEnds endsOf(const Connection& connection)
{
    return {connection.sourceNodeID, connection.sourcePortID, connection.targetNodeID, connection.targetPortID};
}

}  // namespace

void CompositeWorkflowAction::apply(Workflow& workflow) const
{
    for (const WorkflowActionPtr& action : m_actions)
        action->apply(workflow);
}

void CompositeWorkflowAction::revert(Workflow& workflow) const
{
    for (const WorkflowActionPtr& action : m_actions | std::views::reverse)
        action->revert(workflow);
}

void AddNodeAction::apply(Workflow& workflow) const
{
    workflow.putNode(m_node);
}

void AddNodeAction::revert(Workflow& workflow) const
{
    workflow.removeNode(m_node->id());
}

void RemoveNodeAction::apply(Workflow& workflow) const
{
    workflow.removeNode(m_node->id());
}

void RemoveNodeAction::revert(Workflow& workflow) const
{
    workflow.putNode(m_node);
    for (const Connection& connection : m_removedConnections)
        putBackConnection(workflow, connection);
    workflow.touch();
}

DeleteItemsAction::DeleteItemsAction(const Workflow& workflow, const QSet<QUuid>& nodeIDs,
                                     const QSet<QUuid>& connectionIDs, Hooks hooks)
    : m_hooks(std::move(hooks))
{
    for (const QUuid& id : nodeIDs) {
        if (const WorkflowNodePtr node = workflow.node(id))
            m_nodes.append(node);
    }
    for (const Connection& connection : workflow.connections()) {
        if (connectionIDs.contains(connection.id) || nodeIDs.contains(connection.sourceNodeID)
            || nodeIDs.contains(connection.targetNodeID))
            m_connections.append(connection);
    }
}

// Apply and revert each change the flow as one edit (each map replaced and
// announced once, one stamp): the canvas, the inspector and the library
// update once however many items the step holds, where an edit per item
// made each of them redo its whole picture per item.
void DeleteItemsAction::apply(Workflow& workflow) const
{
    // Told while the flow still holds every connection: what a node leaves
    // behind is found downstream of it.
    if (m_hooks.nodeRemoving) {
        for (const WorkflowNodePtr& node : m_nodes)
            m_hooks.nodeRemoving(node->id());
    }
    // The new maps are built whole and each is swapped in once: a view
    // hears one change of each, not one per item. The connections go
    // first, so no announcement shows a connection whose node has gone.
    QSet<QUuid> nodeIDs;
    nodeIDs.reserve(m_nodes.size());
    for (const WorkflowNodePtr& node : m_nodes)
        nodeIDs.insert(node->id());
    QSet<QUuid> connectionIDs;
    connectionIDs.reserve(m_connections.size());
    for (const Connection& connection : m_connections)
        connectionIDs.insert(connection.id);
    Workflow::ConnectionMap connections = workflow.connections();
    connections.removeIf([&](const Workflow::ConnectionMap::iterator& it) {
        return connectionIDs.contains(it.key()) || nodeIDs.contains(it->sourceNodeID)
            || nodeIDs.contains(it->targetNodeID);
    });
    Workflow::NodeMap nodes = workflow.nodes();
    nodes.removeIf([&](const Workflow::NodeMap::iterator& it) { return nodeIDs.contains(it.key()); });
    workflow.setConnections(connections);
    if (nodes.size() != workflow.nodes().size())
        workflow.setNodes(nodes);
    workflow.touch();
    if (m_hooks.itemsChanged)
        m_hooks.itemsChanged(m_nodes);
}

void DeleteItemsAction::revert(Workflow& workflow) const
{
    // Each connection under the rule of putBackConnection, checked against
    // one index of the flow's edges instead of a walk over them all: it
    // comes back when both its ends are there once the nodes are back and
    // neither its id nor its four ends are taken, by the flow or by one put
    // back before it.
    Workflow::NodeMap nodes = workflow.nodes();
    for (const WorkflowNodePtr& node : m_nodes)
        nodes.insert(node->id(), node);
    Workflow::ConnectionMap connections = workflow.connections();
    QSet<UndoConnectionEnds> taken;
    taken.reserve(connections.size() + m_connections.size());
    for (const Connection& connection : std::as_const(connections))
        taken.insert(endsOf(connection));
    for (const Connection& connection : m_connections) {
        if (!nodes.contains(connection.sourceNodeID) || !nodes.contains(connection.targetNodeID)
            || connections.contains(connection.id))
            continue;
        const UndoConnectionEnds ends = endsOf(connection);
        if (taken.contains(ends))
            continue;
        taken.insert(ends);
        connections.insert(connection.id, connection);
    }
    // The nodes first: no announcement shows a connection without its nodes.
    if (!m_nodes.isEmpty())
        workflow.setNodes(nodes);
    workflow.setConnections(connections);
    workflow.touch();
    if (m_hooks.itemsChanged)
        m_hooks.itemsChanged(m_nodes);
}

void UpdateNodeConfigAction::set(Workflow& workflow, const std::optional<AnyCodable>& value) const
{
    if (const WorkflowNodePtr node = workflow.node(m_nodeID)) {
        if (value) {
            node->setConfigValue(m_key, *value);
        } else {
            AnyCodable::Map config = node->config();
            config.remove(m_key);
            node->setConfig(config);
        }
    }
    workflow.touch();
}

void UpdateNodeConfigAction::apply(Workflow& workflow) const
{
    set(workflow, m_newValue);
}

void UpdateNodeConfigAction::revert(Workflow& workflow) const
{
    set(workflow, m_oldValue);
}

void SetNodeDisabledAction::set(Workflow& workflow, bool disabled) const
{
    const WorkflowNodePtr node = workflow.node(m_nodeID);
    if (!node)
        return;
    node->setDisabled(disabled);
    workflow.touch();
    if (m_triggerNodeChanged)
        m_triggerNodeChanged(workflow, m_nodeID);
}

void SetNodeDisabledAction::apply(Workflow& workflow) const
{
    set(workflow, !m_wasDisabled);
}

void SetNodeDisabledAction::revert(Workflow& workflow) const
{
    set(workflow, m_wasDisabled);
}

void AddConnectionAction::apply(Workflow& workflow) const
{
    putBackConnection(workflow, m_connection);
    workflow.touch();
}

void AddConnectionAction::revert(Workflow& workflow) const
{
    workflow.removeConnection(m_connection.id);
}

void RemoveConnectionAction::apply(Workflow& workflow) const
{
    workflow.removeConnection(m_connection.id);
}

void RemoveConnectionAction::revert(Workflow& workflow) const
{
    putBackConnection(workflow, m_connection);
    workflow.touch();
}

void WorkflowUndoManager::follow(const Workflow& workflow)
{
    connect(&workflow, &Workflow::stamped, this, [this] {
        if (!m_replaying)
            discardRedo();
    });
}

void WorkflowUndoManager::discardRedo()
{
    m_redoStack.clear();
}

void WorkflowUndoManager::record(WorkflowActionPtr action)
{
    m_undoStack.append(std::move(action));
    m_redoStack.clear();
}

void WorkflowUndoManager::perform(WorkflowActionPtr action, Workflow& workflow)
{
    {
        const QScopedValueRollback replaying(m_replaying, true);
        action->apply(workflow);
    }
    record(std::move(action));
}

void WorkflowUndoManager::performGroup(QList<WorkflowActionPtr> actions, Workflow& workflow)
{
    {
        const QScopedValueRollback replaying(m_replaying, true);
        for (const WorkflowActionPtr& action : actions)
            action->apply(workflow);
    }
    record(std::make_shared<CompositeWorkflowAction>(std::move(actions)));
}

void WorkflowUndoManager::appendApplied(WorkflowActionPtr action)
{
    record(std::move(action));
}

void WorkflowUndoManager::undo(Workflow& workflow)
{
    if (m_undoStack.isEmpty())
        return;
    WorkflowActionPtr action = m_undoStack.takeLast();
    {
        const QScopedValueRollback replaying(m_replaying, true);
        action->revert(workflow);
    }
    m_redoStack.append(std::move(action));
}

void WorkflowUndoManager::redo(Workflow& workflow)
{
    if (m_redoStack.isEmpty())
        return;
    WorkflowActionPtr action = m_redoStack.takeLast();
    {
        const QScopedValueRollback replaying(m_replaying, true);
        action->apply(workflow);
    }
    m_undoStack.append(std::move(action));
}
