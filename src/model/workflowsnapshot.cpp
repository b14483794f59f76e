#include "model/workflowsnapshot.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/flowgraph.h"
#include "model/runferrowispspec.h"
#include "model/uuidtext.h"

#include <algorithm>
#include <tuple>

bool isEntryNodeType(const NodeTypeRegistry& registry, const QString& typeID)
{
    const auto definition = registry.definition(typeID);
    return definition
           && (definition->category == NodeCategory::Trigger || definition->category == NodeCategory::Emitter);
}

bool isAINodeType(const NodeTypeRegistry& registry, const QString& typeID)
{
    const auto definition = registry.definition(typeID);
    return definition && definition->category == NodeCategory::Ai;
}

QString WorkflowNodeData::displayName(const NodeTypeRegistry& registry) const
{
    if (customName)
        return *customName;
    if (const auto definition = registry.definition(typeID))
        return definition->name;
    return typeID;
}

QString WorkflowNodeData::displayName() const
{
    return displayName(NodeTypeRegistry::shared());
}

bool WorkflowSnapshot::operator==(const WorkflowSnapshot& other) const
{
    const auto value = [](const WorkflowSnapshot& s) {
        return std::tie(s.id, s.name, s.nodes, s.connections, s.isEnabled, s.isFavorite, s.folderID,
                        s.allowAgentRuns, s.isLocked, s.resultNodeID, s.createdAt, s.updatedAt);
    };
    return value(*this) == value(other);
}

bool WorkflowNodeData::operator==(const WorkflowNodeData& other) const
{
    if (id != other.id || typeID != other.typeID || position.x() != other.position.x()
        || position.y() != other.position.y() || customName != other.customName
        || isDisabled != other.isDisabled) {
        return false;
    }
    return config == other.config;
}

const WorkflowNodeData* WorkflowSnapshot::node(const QUuid& nodeID) const
{
    const auto found = nodes.constFind(nodeID);
    return found == nodes.cend() ? nullptr : &*found;
}

bool WorkflowSnapshot::wouldCreateCycle(const QUuid& from, const QUuid& to) const
{
    return FlowGraph::wouldCreateCycle(connections, from, to);
}

std::optional<QList<QUuid>> WorkflowSnapshot::topologicalOrder() const
{
    return FlowGraph::topologicalOrder(nodeIDs(), connections);
}

std::optional<QList<QList<QUuid>>> WorkflowSnapshot::layers() const
{
    return FlowGraph::layers(nodeIDs(), connections);
}

QSet<QUuid> WorkflowSnapshot::downstreamNodeIDs(const QUuid& from) const
{
    return FlowGraph::downstreamNodeIDs(connections, from);
}

QList<QUuid> WorkflowSnapshot::entryNodeIDs(const NodeTypeRegistry& registry) const
{
    QList<QUuid> entries;
    for (const WorkflowNodeData& node : nodes) {
        if (isEntryNodeType(registry, node.typeID))
            entries.append(node.id);
    }
    return entries;
}

bool WorkflowSnapshot::usesAI(const NodeTypeRegistry& registry) const
{
    return std::any_of(nodes.cbegin(), nodes.cend(),
                       [&](const WorkflowNodeData& node) { return isAINodeType(registry, node.typeID); });
}

QStringList WorkflowSnapshot::unknownTypeIDs(const NodeTypeRegistry& registry) const
{
    QStringList unknown;
    for (const WorkflowNodeData& node : nodes) {
        if (!unknown.contains(node.typeID) && !registry.definition(node.typeID))
            unknown.append(node.typeID);
    }
    std::sort(unknown.begin(), unknown.end());
    return unknown;
}

QList<QUuid> WorkflowSnapshot::unknownTypeNodeIDs(const NodeTypeRegistry& registry) const
{
    QList<QUuid> unknown;
    for (const WorkflowNodeData& node : nodes) {
        if (!registry.definition(node.typeID))
            unknown.append(node.id);
    }
    return unknown;
}

QList<QUuid> WorkflowSnapshot::referencedFlowIDs() const
{
    QList<QUuid> called;
    for (const WorkflowNodeData& node : nodes) {
        if (node.typeID != NodeTypeID::actionRunFerrowisp)
            continue;
        const auto runSpec = node.config.value(QStringLiteral("runSpec")).mapValue();
        if (!runSpec)
            continue;
        for (const auto& invocation : RunFerrowispSpec::fromConfigValue(*runSpec).invocations) {
            if (!called.contains(invocation.workflowID))
                called.append(invocation.workflowID);
        }
    }
    return called;
}

QList<QUuid> WorkflowSnapshot::callingFlowIDs(const QUuid& flowID, const QList<WorkflowSnapshot>& flows)
{
    QSet<QUuid> callers;
    for (const WorkflowSnapshot& flow : flows) {
        if (flow.referencedFlowIDs().contains(flowID))
            callers.insert(flow.id);
    }
    QList<QUuid> sorted(callers.cbegin(), callers.cend());
    // Upper-case UUID text order is the order of the 16 bytes.
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
    return sorted;
}

std::optional<QUrl> nodeDocsURL(const QString& typeID, const QUrl& baseURL)
{
    const QStringList pieces = typeID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() != 2)
        return std::nullopt;
    QString folder = pieces.at(0);
    if (folder == QLatin1String("utility"))
        folder = QStringLiteral("utilities");
    else if (folder != QLatin1String("ai"))
        folder += QLatin1Char('s');
    QString page = pieces.at(1);
    page.replace(QLatin1Char('_'), QLatin1Char('-'));
    QUrl url = baseURL;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QStringLiteral("nodes/") + folder + QLatin1Char('/') + page + QStringLiteral(".html"));
    return url;
}
