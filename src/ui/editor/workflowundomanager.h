#pragma once

#include "model/anycodable.h"
#include "model/connection.h"
#include "model/workflownode.h"
#include "platform/optionalservice.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class Workflow;

// One undoable edit of a flow. Actions are immutable values that find what
// they need in the flow by id whenever they run, so they stay usable after
// edits that were not recorded.
class WorkflowAction {
public:
    virtual ~WorkflowAction() = default;
    virtual void apply(Workflow& workflow) const = 0;
    virtual void revert(Workflow& workflow) const = 0;
};
using WorkflowActionPtr = std::shared_ptr<const WorkflowAction>;

// Applies its actions in order and reverts them in reverse order: a build
// that added a node and then connected it takes the connection back first.
class CompositeWorkflowAction final : public WorkflowAction {
public:
    explicit CompositeWorkflowAction(QList<WorkflowActionPtr> actions) : m_actions(std::move(actions)) { }
    const QList<WorkflowActionPtr>& actions() const { return m_actions; }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    QList<WorkflowActionPtr> m_actions;
};

class AddNodeAction final : public WorkflowAction {
public:
    explicit AddNodeAction(WorkflowNodePtr node) : m_node(std::move(node)) { }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    WorkflowNodePtr m_node;
};

class RemoveNodeAction final : public WorkflowAction {
public:
    RemoveNodeAction(WorkflowNodePtr node, QList<Connection> removedConnections)
        : m_node(std::move(node)), m_removedConnections(std::move(removedConnections)) { }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    WorkflowNodePtr m_node;
    QList<Connection> m_removedConnections;
};

// Deleting nodes and connections as one step: the nodes with every
// connection that touched them, and connections chosen on their own. Revert
// puts back the very node objects (same ids, so stored runs still match
// them, with their configuration and names) and then each connection whose
// two ends are there. The flow's owner hears of each node before it goes
// (to stop what runs for it) and of the nodes after each apply and revert
// (to tidy its selection), on the main thread.
class DeleteItemsAction final : public WorkflowAction {
public:
    // Either may be left out: nobody is then told.
    struct Hooks {
        OptionalCall<void(const QUuid& nodeID)> nodeRemoving;
        OptionalCall<void(const QList<WorkflowNodePtr>& nodes)> itemsChanged;
    };
    // Takes what it removes from `workflow` as it stands now; ids the flow
    // does not hold are left out.
    DeleteItemsAction(const Workflow& workflow, const QSet<QUuid>& nodeIDs, const QSet<QUuid>& connectionIDs,
                      Hooks hooks = {});
    bool isEmpty() const { return m_nodes.isEmpty() && m_connections.isEmpty(); }
    const QList<WorkflowNodePtr>& nodes() const { return m_nodes; }
    const QList<Connection>& connections() const { return m_connections; }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    QList<WorkflowNodePtr> m_nodes;
    QList<Connection> m_connections;
    Hooks m_hooks;
};

// No value removes the entry.
class UpdateNodeConfigAction final : public WorkflowAction {
public:
    UpdateNodeConfigAction(const QUuid& nodeID, QString key, std::optional<AnyCodable> oldValue,
                           std::optional<AnyCodable> newValue)
        : m_nodeID(nodeID), m_key(std::move(key)), m_oldValue(std::move(oldValue)), m_newValue(std::move(newValue)) { }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    void set(Workflow& workflow, const std::optional<AnyCodable>& value) const;
    QUuid m_nodeID;
    QString m_key;
    std::optional<AnyCodable> m_oldValue;
    std::optional<AnyCodable> m_newValue;
};

// Apply sets the opposite of `wasDisabled`, revert sets `wasDisabled`: redo
// always flips to the same target. After each change the armed flow's
// trigger for that node is told (`triggerNodeChanged`), on the main thread,
// before returning.
class SetNodeDisabledAction final : public WorkflowAction {
public:
    using TriggerNodeChanged = std::function<void(const Workflow& workflow, const QUuid& nodeID)>;
    SetNodeDisabledAction(const QUuid& nodeID, bool wasDisabled, TriggerNodeChanged triggerNodeChanged = {})
        : m_nodeID(nodeID), m_wasDisabled(wasDisabled), m_triggerNodeChanged(std::move(triggerNodeChanged)) { }
    QUuid nodeID() const { return m_nodeID; }
    bool wasDisabled() const { return m_wasDisabled; }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    void set(Workflow& workflow, bool disabled) const;
    QUuid m_nodeID;
    bool m_wasDisabled;
    TriggerNodeChanged m_triggerNodeChanged;
};

class AddConnectionAction final : public WorkflowAction {
public:
    explicit AddConnectionAction(Connection connection) : m_connection(std::move(connection)) { }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    Connection m_connection;
};

class RemoveConnectionAction final : public WorkflowAction {
public:
    explicit RemoveConnectionAction(Connection connection) : m_connection(std::move(connection)) { }
    void apply(Workflow& workflow) const override;
    void revert(Workflow& workflow) const override;

private:
    Connection m_connection;
};

// The undo and redo stacks of one open flow: no depth limit, no merging.
// A recorded step (perform, performGroup, appendApplied) empties the redo
// stack, and so does an edit made directly to a followed flow (see follow).
// Main thread only.
class WorkflowUndoManager final : public QObject {
    Q_OBJECT
public:
    explicit WorkflowUndoManager(QObject* parent = nullptr) : QObject(parent) { }

    // Every stamp of `workflow` that none of this manager's own steps made (a
    // move, a new node or connection, a configuration edit, a rename) empties
    // the redo stack: a redo never replays a step onto a flow that changed
    // after the step was undone (a deletion redone after a move would take a
    // node out of a flow that has gone on without it). The undo stack stays.
    void follow(const Workflow& workflow);

    const QList<WorkflowActionPtr>& undoStack() const { return m_undoStack; }
    const QList<WorkflowActionPtr>& redoStack() const { return m_redoStack; }
    bool canUndo() const { return !m_undoStack.isEmpty(); }
    bool canRedo() const { return !m_redoStack.isEmpty(); }

    void perform(WorkflowActionPtr action, Workflow& workflow);
    // One step for the whole list, applied in order.
    void performGroup(QList<WorkflowActionPtr> actions, Workflow& workflow);
    // Records a step that its maker has already applied (a build played onto
    // the canvas change by change): nothing is applied again.
    void appendApplied(WorkflowActionPtr action);
    void undo(Workflow& workflow);
    void redo(Workflow& workflow);

private:
    void record(WorkflowActionPtr action);
    void discardRedo();

    QList<WorkflowActionPtr> m_undoStack;
    QList<WorkflowActionPtr> m_redoStack;
    // True while one of the stacks' steps is applied or reverted: its own
    // stamps are not outside edits.
    bool m_replaying = false;
};
