#include "builder/graphapplier.h"

#include "builder/applieroperations.h"
#include "builder/configvalue.h"
#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <memory>

namespace {

// One application of a change set: the ref tables, the collected errors and
// entries, and the events of the ops, as the ops leave them.
class DeltaRun {
public:
    DeltaRun(Workflow& workflow, const NodeTypeRegistry& registry, const CardSizing& cardSize)
        : m_workflow(workflow), m_registry(registry), m_cardSize(cardSize), m_candidates(candidateTypeIDs(registry)) { }

    void useCanvasRefs(const QMap<QString, QUuid>& refMap);
    void apply(int index, const FlowDraftDelta::Op& op);
    GraphApplier::Result finish(const QString& plan);

private:
    const NodeTypeDefinition* definitionOf(const QString& typeID);
    // The type id to create, corrected when confidently near; none after an
    // error.
    std::optional<QString> resolvedTypeID(const QString& typeID);
    bool knowsRef(int index, const QString& ref);

    void addNode(int index, const FlowDraftDelta::AddNode& op);
    void replaceNode(int index, const FlowDraftDelta::ReplaceNode& op);
    void removeNode(int index, const FlowDraftDelta::RemoveNode& op);
    void setConfig(int index, const FlowDraftDelta::SetConfig& op);
    void connect(int index, const QStringList& connection);
    void disconnect(int index, const QStringList& connection);
    void dropEntriesOf(const QUuid& nodeID);

    Workflow& m_workflow;
    const NodeTypeRegistry& m_registry;
    const CardSizing& m_cardSize;
    const QStringList m_candidates;
    // Shared pointers keep the addresses stable while the table grows.
    QHash<QString, std::shared_ptr<const NodeTypeDefinition>> m_definitions;
    QHash<QString, WorkflowNodePtr> m_nodeByRef;
    QHash<QString, const NodeTypeDefinition*> m_definitionByRef;
    QList<ApplyError> m_errors;
    QList<std::pair<QString, QString>> m_typeCorrections;
    QList<ConfigEntry> m_entries;
    QList<StagingEvent> m_opEvents;
    QList<QUuid> m_addedNodeIDs;
    QList<std::pair<WorkflowNodePtr, QString>> m_noteAnchors;
};

const NodeTypeDefinition* DeltaRun::definitionOf(const QString& typeID)
{
    auto found = m_definitions.find(typeID);
    if (found == m_definitions.end()) {
        auto definition = m_registry.definition(typeID);
        found = m_definitions.insert(
            typeID, definition ? std::make_shared<const NodeTypeDefinition>(std::move(*definition)) : nullptr);
    }
    return found->get();
}

void DeltaRun::useCanvasRefs(const QMap<QString, QUuid>& refMap)
{
    for (auto it = refMap.begin(); it != refMap.end(); ++it) {
        const WorkflowNodePtr node = m_workflow.node(it.value());
        if (!node)
            continue;
        if (const NodeTypeDefinition* definition = definitionOf(node->typeID())) {
            m_nodeByRef.insert(it.key(), node);
            m_definitionByRef.insert(it.key(), definition);
        }
    }
}

std::optional<QString> DeltaRun::resolvedTypeID(const QString& typeID)
{
    if (definitionOf(typeID))
        return typeID;
    const auto match = closestTypeID(typeID, m_candidates);
    if (!match || !match->confident) {
        m_errors.append(ApplyError::UnknownTypeID{typeID, match ? std::optional(match->id) : std::nullopt});
        return std::nullopt;
    }
    m_typeCorrections.append({typeID, match->id});
    if (!definitionOf(match->id))
        return std::nullopt;
    return match->id;
}

bool DeltaRun::knowsRef(int index, const QString& ref)
{
    if (m_nodeByRef.contains(ref) && m_definitionByRef.contains(ref))
        return true;
    m_errors.append(ApplyError::UnknownOpRef{index, ref});
    return false;
}

void DeltaRun::dropEntriesOf(const QUuid& nodeID)
{
    m_entries.removeIf([&](const ConfigEntry& entry) { return entry.node->id() == nodeID; });
}

void DeltaRun::apply(int index, const FlowDraftDelta::Op& op)
{
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, FlowDraftDelta::AddNode>)
                addNode(index, value);
            else if constexpr (std::is_same_v<T, FlowDraftDelta::ReplaceNode>)
                replaceNode(index, value);
            else if constexpr (std::is_same_v<T, FlowDraftDelta::RemoveNode>)
                removeNode(index, value);
            else if constexpr (std::is_same_v<T, FlowDraftDelta::SetConfig>)
                setConfig(index, value);
            else if constexpr (std::is_same_v<T, FlowDraftDelta::Connect>)
                connect(index, value.connection);
            else
                disconnect(index, value.connection);
        },
        op);
}

void DeltaRun::addNode(int index, const FlowDraftDelta::AddNode& op)
{
    if (m_nodeByRef.contains(op.ref)) {
        m_errors.append(ApplyError::DuplicateRef{op.ref});
        return;
    }
    const auto typeID = resolvedTypeID(op.typeID);
    if (!typeID)
        return;
    const NodeTypeDefinition* definition = definitionOf(*typeID);
    const WorkflowNodePtr node = m_workflow.addNode(*typeID, QPointF(0, 0));
    m_nodeByRef.insert(op.ref, node);
    m_definitionByRef.insert(op.ref, definition);
    m_addedNodeIDs.append(node->id());
    m_opEvents.append(StagingEvent::NodeAdded{op.ref, node->id(), *typeID, QPointF(0, 0)});
    applyNodeConfig(op.config, op.ref, node, *definition, &m_noteAnchors, m_entries);
}

void DeltaRun::replaceNode(int index, const FlowDraftDelta::ReplaceNode& op)
{
    if (!m_nodeByRef.contains(op.ref)) {
        m_errors.append(ApplyError::UnknownOpRef{index, op.ref});
        return;
    }
    const WorkflowNodePtr old = m_nodeByRef.value(op.ref);
    const auto typeID = resolvedTypeID(op.typeID);
    if (!typeID)
        return;
    const NodeTypeDefinition* definition = definitionOf(*typeID);
    const QPointF position = old->position();
    const QList<Connection> touching = connectionsTouching(old->id(), m_workflow);
    for (const Connection& connection : touching)
        m_opEvents.append(StagingEvent::ConnectionRemoved{connection.id});
    m_opEvents.append(StagingEvent::NodeRemoved{old->id()});
    m_workflow.removeNode(old->id());
    dropEntriesOf(old->id());

    const WorkflowNodePtr node = m_workflow.addNode(*typeID, position);
    m_nodeByRef.insert(op.ref, node);
    m_definitionByRef.insert(op.ref, definition);
    if (const qsizetype at = m_addedNodeIDs.indexOf(old->id()); at >= 0)
        m_addedNodeIDs[at] = node->id();
    m_opEvents.append(StagingEvent::NodeAdded{op.ref, node->id(), *typeID, position});

    // Rewire what the new type can still carry; the rest is gone, and only
    // the removal events above tell so.
    for (const Connection& connection : touching) {
        const QUuid sourceID = connection.sourceNodeID == old->id() ? node->id() : connection.sourceNodeID;
        const QUuid targetID = connection.targetNodeID == old->id() ? node->id() : connection.targetNodeID;
        const WorkflowNodePtr source = m_workflow.node(sourceID);
        const WorkflowNodePtr target = m_workflow.node(targetID);
        if (!source || !target)
            continue;
        const NodeTypeDefinition* sourceDefinition = definitionOf(source->typeID());
        const NodeTypeDefinition* targetDefinition = definitionOf(target->typeID());
        if (!sourceDefinition || !targetDefinition)
            continue;
        const QStringList wire{QString(), connection.sourcePortID, QString(), connection.targetPortID};
        if (checkConnection(wire, *source, *sourceDefinition, *target, *targetDefinition, m_workflow))
            continue;
        if (auto added = m_workflow.addConnection(sourceID, connection.sourcePortID, targetID, connection.targetPortID)) {
            m_opEvents.append(StagingEvent::ConnectionAdded{added->id, sourceID, connection.sourcePortID, targetID,
                                                            connection.targetPortID});
        }
    }
    applyNodeConfig(op.config, op.ref, node, *definition, &m_noteAnchors, m_entries);
}

void DeltaRun::removeNode(int index, const FlowDraftDelta::RemoveNode& op)
{
    if (!m_nodeByRef.contains(op.ref)) {
        m_errors.append(ApplyError::UnknownOpRef{index, op.ref});
        return;
    }
    const WorkflowNodePtr node = m_nodeByRef.value(op.ref);
    for (const Connection& connection : connectionsTouching(node->id(), m_workflow))
        m_opEvents.append(StagingEvent::ConnectionRemoved{connection.id});
    m_opEvents.append(StagingEvent::NodeRemoved{node->id()});
    m_workflow.removeNode(node->id());
    m_nodeByRef.remove(op.ref);
    m_definitionByRef.remove(op.ref);
    dropEntriesOf(node->id());
    m_addedNodeIDs.removeAll(node->id());
}

void DeltaRun::setConfig(int index, const FlowDraftDelta::SetConfig& op)
{
    if (!knowsRef(index, op.ref))
        return;
    const WorkflowNodePtr node = m_nodeByRef.value(op.ref);
    ConfigValidation validation = validateConfigValue(op.value, op.key, op.ref, *m_definitionByRef.value(op.ref));
    if (validation.applied)
        node->setConfigValue(op.key, validation.typedValue);
    m_entries.append(
        ConfigEntry{op.ref, node, op.key, op.value, validation.typedValue, validation.applied, validation.warnings});
}

void DeltaRun::connect(int index, const QStringList& connection)
{
    if (connection.size() != 4) {
        m_errors.append(ApplyError::MalformedConnection{index});
        return;
    }
    const bool sourceKnown = knowsRef(index, connection[0]);
    const bool targetKnown = knowsRef(index, connection[2]);
    if (!sourceKnown || !targetKnown)
        return;
    const WorkflowNodePtr source = m_nodeByRef.value(connection[0]);
    const WorkflowNodePtr target = m_nodeByRef.value(connection[2]);
    if (auto error = checkConnection(connection, *source, *m_definitionByRef.value(connection[0]), *target,
                                     *m_definitionByRef.value(connection[2]), m_workflow)) {
        m_errors.append(*error);
        return;
    }
    if (auto added = m_workflow.addConnection(source->id(), connection[1], target->id(), connection[3])) {
        m_opEvents.append(StagingEvent::ConnectionAdded{added->id, source->id(), connection[1], target->id(),
                                                        connection[3]});
    }
}

void DeltaRun::disconnect(int index, const QStringList& connection)
{
    if (connection.size() != 4) {
        m_errors.append(ApplyError::MalformedConnection{index});
        return;
    }
    const bool sourceKnown = knowsRef(index, connection[0]);
    const bool targetKnown = knowsRef(index, connection[2]);
    if (!sourceKnown || !targetKnown)
        return;
    const QUuid sourceID = m_nodeByRef.value(connection[0])->id();
    const QUuid targetID = m_nodeByRef.value(connection[2])->id();
    for (const Connection& existing : m_workflow.connections()) {
        if (existing.matches(sourceID, connection[1], targetID, connection[3])) {
            const QUuid id = existing.id;
            m_workflow.removeConnection(id);
            m_opEvents.append(StagingEvent::ConnectionRemoved{id});
            return;
        }
    }
    m_errors.append(ApplyError::UnknownConnection{connection[0], connection[1], connection[2], connection[3]});
}

GraphApplier::Result DeltaRun::finish(const QString& plan)
{
    // Variable pass: one cache slot per entry.
    for (ConfigEntry& entry : m_entries) {
        if (!entry.applied || !m_workflow.node(entry.node->id()))
            continue;
        std::optional<QSet<QString>> cache;
        for (const QString& name : templateVariableNames(entry.value)) {
            if (isNeedsInputName(name))
                continue;
            if (!availableVariableNames(entry.node->id(), m_workflow, cache).contains(name))
                entry.warnings.append(ApplyError::UnknownVariable{entry.ref, entry.key, name});
        }
    }
    if (!m_errors.isEmpty())
        return std::unexpected(m_errors);

    for (const auto& [note, anchorRef] : m_noteAnchors) {
        if (const WorkflowNodePtr anchor = m_nodeByRef.value(anchorRef))
            note->setConfigValue(QStringLiteral("anchorNodeID"), AnyCodable(uuidText(anchor->id())));
    }
    placeAddedNodes(m_addedNodeIDs, m_workflow, m_cardSize);

    QList<StagingEvent> events;
    events.append(StagingEvent::Narration{plan});
    for (const auto& [from, to] : m_typeCorrections)
        events.append(StagingEvent::Narration{typeCorrectionNarration(from, to)});
    for (StagingEvent event : m_opEvents) {
        if (auto* added = std::get_if<StagingEvent::NodeAdded>(&event.value)) {
            if (const WorkflowNodePtr node = m_workflow.node(added->nodeID))
                added->position = node->position();
        }
        events.append(event);
    }
    for (const ConfigEntry& entry : m_entries) {
        if (entry.applied && m_workflow.node(entry.node->id()))
            events.append(StagingEvent::ConfigFilled{entry.node->id(), entry.key, entry.typedValue});
        for (const ApplyError& warning : entry.warnings)
            events.append(StagingEvent::ConfigWarning{entry.node->id(), entry.key, warning.message()});
    }
    events.append(StagingEvent::BuildCompleted{});
    return events;
}

} // namespace

GraphApplier::Result GraphApplier::applyDelta(const FlowDraftDelta& delta, Workflow& workflow,
                                              const QMap<QString, QUuid>& refMap, const NodeTypeRegistry& registry,
                                              const CardSizing& cardSize)
{
    DeltaRun run(workflow, registry, cardSize);
    run.useCanvasRefs(refMap);
    for (qsizetype i = 0; i < delta.ops.size(); ++i)
        run.apply(int(i), delta.ops[i]);
    return run.finish(delta.plan);
}
