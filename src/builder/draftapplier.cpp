#include "builder/graphapplier.h"

#include "builder/applieroperations.h"
#include "builder/graphautolayout.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <QSet>

namespace {

const QString kAnchorRef = QStringLiteral("anchorRef");

} // namespace

namespace GraphApplier {

Result applyDraft(const FlowDraft& draft, Workflow& workflow, const NodeTypeRegistry& registry,
                  const CardSizing& cardSize)
{
    const QStringList candidates = candidateTypeIDs(registry);
    QSet<QString> seenRefs;
    QStringList createdRefs;
    QHash<QString, WorkflowNodePtr> refToNode;
    QHash<QString, NodeTypeDefinition> definitionByRef;
    QList<std::pair<QString, QString>> typeCorrections;
    QList<ApplyError> errors;
    QList<Connection> createdConnections;
    QList<std::pair<QString, QString>> removedNodes;
    QHash<QString, QList<ConfigEntry>> entriesByRef;

    // Node pass.
    for (const FlowDraft::DraftNode& draftNode : draft.nodes) {
        if (seenRefs.contains(draftNode.ref)) {
            errors.append(ApplyError::DuplicateRef{draftNode.ref});
            continue;
        }
        seenRefs.insert(draftNode.ref);
        QString typeID = draftNode.typeID;
        auto definition = registry.definition(typeID);
        if (!definition) {
            const auto match = closestTypeID(typeID, candidates);
            if (!match || !match->confident) {
                errors.append(ApplyError::UnknownTypeID{typeID, match ? std::optional(match->id) : std::nullopt});
                continue;
            }
            typeCorrections.append({typeID, match->id});
            typeID = match->id;
            definition = registry.definition(typeID);
            if (!definition)
                continue;
        }
        const WorkflowNodePtr node = workflow.addNode(typeID, QPointF(0, 0));
        refToNode.insert(draftNode.ref, node);
        definitionByRef.insert(draftNode.ref, *definition);
        createdRefs.append(draftNode.ref);
    }

    // Connection pass.
    QSet<QString> declaredRefs;
    for (const FlowDraft::DraftNode& draftNode : draft.nodes)
        declaredRefs.insert(draftNode.ref);
    for (qsizetype i = 0; i < draft.connections.size(); ++i) {
        const QStringList& connection = draft.connections[i];
        if (connection.size() != 4) {
            errors.append(ApplyError::MalformedConnection{int(i)});
            continue;
        }
        bool unknown = false;
        for (const QString& ref : {connection[0], connection[2]}) {
            if (!declaredRefs.contains(ref)) {
                errors.append(ApplyError::UnknownNodeRef{int(i), ref});
                unknown = true;
            }
        }
        if (unknown)
            continue;
        const WorkflowNodePtr source = refToNode.value(connection[0]);
        const WorkflowNodePtr target = refToNode.value(connection[2]);
        if (!source || !target)
            continue;
        if (auto error = checkConnection(connection, *source, definitionByRef.value(connection[0]), *target,
                                         definitionByRef.value(connection[2]), workflow)) {
            errors.append(*error);
            continue;
        }
        if (auto added = workflow.addConnection(source->id(), connection[1], target->id(), connection[3]))
            createdConnections.append(*added);
    }

    // Unconnected nodes go, notes excepted.
    QSet<QUuid> connectedIDs;
    for (const Connection& connection : createdConnections) {
        connectedIDs.insert(connection.sourceNodeID);
        connectedIDs.insert(connection.targetNodeID);
    }
    QStringList keptRefs;
    for (const QString& ref : createdRefs) {
        const WorkflowNodePtr node = refToNode.value(ref);
        if (connectedIDs.contains(node->id()) || node->typeID() == NodeTypeID::note) {
            keptRefs.append(ref);
            continue;
        }
        workflow.removeNode(node->id());
        removedNodes.append({ref, node->typeID()});
        refToNode.remove(ref);
        definitionByRef.remove(ref);
    }
    createdRefs = keptRefs;

    // Configuration pass.
    for (const FlowDraft::DraftNode& draftNode : draft.nodes) {
        const WorkflowNodePtr node = refToNode.value(draftNode.ref);
        if (!node || !definitionByRef.contains(draftNode.ref) || entriesByRef.contains(draftNode.ref))
            continue;
        QList<ConfigEntry> entries;
        applyNodeConfig(draftNode.config, draftNode.ref, node, definitionByRef.value(draftNode.ref), nullptr, entries);
        entriesByRef.insert(draftNode.ref, entries);
    }

    if (createdRefs.isEmpty() && errors.isEmpty())
        errors.append(ApplyError::EmptyBuild{});

    // Variable pass.
    for (const QString& ref : createdRefs) {
        std::optional<QSet<QString>> cache;
        for (ConfigEntry& entry : entriesByRef[ref]) {
            if (!entry.applied || !entry.value.contains(QStringLiteral("{{")))
                continue;
            for (const QString& name : templateVariableNames(entry.value)) {
                if (isNeedsInputName(name))
                    continue;
                if (!availableVariableNames(entry.node->id(), workflow, cache).contains(name))
                    entry.warnings.append(ApplyError::UnknownVariable{ref, entry.key, name});
            }
        }
    }

    if (!errors.isEmpty())
        return std::unexpected(errors);

    // Note anchors, before the layout that reads them.
    QSet<QString> anchoredRefs;
    for (const FlowDraft::DraftNode& draftNode : draft.nodes) {
        const WorkflowNodePtr note = refToNode.value(draftNode.ref);
        if (!note || note->typeID() != NodeTypeID::note || !draftNode.config.contains(kAnchorRef)
            || anchoredRefs.contains(draftNode.ref))
            continue;
        anchoredRefs.insert(draftNode.ref);
        if (const WorkflowNodePtr anchor = refToNode.value(draftNode.config.value(kAnchorRef)))
            note->setConfigValue(QStringLiteral("anchorNodeID"), AnyCodable(uuidText(anchor->id())));
    }

    const QHash<QUuid, QPointF> positions = GraphAutoLayout::layout(workflow, cardSize);
    for (auto it = positions.begin(); it != positions.end(); ++it) {
        if (const WorkflowNodePtr node = workflow.node(it.key()))
            node->setPosition(it.value());
    }

    QList<StagingEvent> events;
    events.append(StagingEvent::Narration{draft.plan});
    for (const auto& [from, to] : typeCorrections)
        events.append(StagingEvent::Narration{typeCorrectionNarration(from, to)});
    for (const auto& removed : removedNodes) {
        events.append(StagingEvent::Narration{QStringLiteral("Removed unused '") + removed.second
                                              + QStringLiteral("' node \u2014 it wasn't connected to anything")});
    }
    QHash<QUuid, int> layerOf;
    if (const auto layers = workflow.layers()) {
        for (qsizetype layer = 0; layer < layers->size(); ++layer) {
            for (const WorkflowNodePtr& node : layers->at(layer))
                layerOf.insert(node->id(), int(layer));
        }
    }
    QList<DraftPosition> pairs;
    for (qsizetype i = 0; i < createdRefs.size(); ++i)
        pairs.append({int(i), createdRefs[i]});
    const QList<DraftPosition> nodeOrder = sortedByLayer(pairs, refToNode, layerOf);
    for (const DraftPosition& pair : nodeOrder) {
        const WorkflowNodePtr node = refToNode.value(pair.second);
        events.append(StagingEvent::NodeAdded{pair.second, node->id(), node->typeID(),
                                              positions.value(node->id(), QPointF(0, 0))});
    }
    for (const Connection& connection : createdConnections) {
        events.append(StagingEvent::ConnectionAdded{connection.id, connection.sourceNodeID, connection.sourcePortID,
                                                    connection.targetNodeID, connection.targetPortID});
    }
    for (const DraftPosition& pair : nodeOrder) {
        for (const ConfigEntry& entry : entriesByRef.value(pair.second)) {
            if (entry.applied)
                events.append(StagingEvent::ConfigFilled{entry.node->id(), entry.key, entry.typedValue});
            for (const ApplyError& warning : entry.warnings)
                events.append(StagingEvent::ConfigWarning{entry.node->id(), entry.key, warning.message()});
        }
    }
    events.append(StagingEvent::BuildCompleted{});
    return events;
}

} // namespace GraphApplier
