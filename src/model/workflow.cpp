#include "model/workflow.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/flowgraph.h"
#include "model/observablefield.h"
#include "model/onelinename.h"
#include "model/variablecatalog.h"
#include "platform/wallclock.h"

#include <QRandomGenerator>

#include <algorithm>
#include <atomic>

namespace {

// Unique among the objects of every process: the process's own random part
// and a count of the objects it made.
QString newWriterID()
{
    static const QString process = QUuid::createUuid().toString(QUuid::WithoutBraces);
    static std::atomic<quint64> made{0};
    return process + u'/' + QString::number(++made);
}

}  // namespace

Workflow::Workflow(const QUuid& id, const QString& name, QObject* parent)
    : Workflow(id, name, NodeTypeRegistry::shared(), SystemClock::shared(), parent)
{
}

Workflow::Workflow(const QUuid& id, const QString& name, const NodeTypeRegistry& types, const WallClock& clock,
                   QObject* parent)
    : QObject(parent)
    , m_types(&types)
    , m_clock(&clock)
    , m_id(id)
    // Without a name before it, a name of nothing but control characters
    // leaves the flow unnamed.
    , m_name(oneLineName(name).value_or(QString()))
    , m_createdAt(clock.now())
    , m_updatedAt(m_createdAt)
    , m_writer(newWriterID())
{
}

std::unique_ptr<Workflow> Workflow::fromSnapshot(const WorkflowSnapshot& snapshot, QObject* parent)
{
    return fromSnapshot(snapshot, NodeTypeRegistry::shared(), SystemClock::shared(), parent);
}

std::unique_ptr<Workflow> Workflow::fromSnapshot(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types,
                                                 const WallClock& clock, QObject* parent)
{
    auto flow = std::make_unique<Workflow>(snapshot.id, snapshot.name, types, clock, parent);
    NodeMap nodes;
    for (const WorkflowNodeData& data : snapshot.nodes)
        nodes.insert(data.id, std::make_shared<WorkflowNode>(data));
    flow->m_nodes = nodes;
    flow->m_connections = snapshot.connections;
    flow->m_isEnabled = snapshot.isEnabled;
    flow->m_isFavorite = snapshot.isFavorite;
    flow->m_folderID = snapshot.folderID;
    flow->m_allowAgentRuns = snapshot.allowAgentRuns;
    flow->m_isLocked = snapshot.isLocked;
    flow->m_resultNodeID = snapshot.resultNodeID;
    flow->m_createdAt = snapshot.createdAt;
    flow->m_updatedAt = snapshot.updatedAt;
    flow->m_revision = snapshot.basis.revision;
    return flow;
}

void Workflow::setName(const QString& name)
{
    const std::optional<QString> shown = oneLineName(name);
    if (shown && storeChanged(m_name, *shown))
        emit nameChanged();
}

void Workflow::setNodes(const NodeMap& nodes)
{
    m_nodes = nodes;
    emit nodesChanged();
}

void Workflow::setConnections(const ConnectionMap& connections)
{
    if (storeChanged(m_connections, connections))
        emit connectionsChanged();
}

void Workflow::setEnabled(bool isEnabled)
{
    if (storeChanged(m_isEnabled, isEnabled))
        emit isEnabledChanged();
}

void Workflow::setFavorite(bool isFavorite)
{
    if (storeChanged(m_isFavorite, isFavorite))
        emit isFavoriteChanged();
}

void Workflow::setFolderID(const std::optional<QUuid>& folderID)
{
    if (storeChanged(m_folderID, folderID))
        emit folderIDChanged();
}

void Workflow::setAllowAgentRuns(bool allowAgentRuns)
{
    if (storeChanged(m_allowAgentRuns, allowAgentRuns))
        emit allowAgentRunsChanged();
}

void Workflow::setLocked(bool isLocked)
{
    if (storeChanged(m_isLocked, isLocked))
        emit isLockedChanged();
}

void Workflow::setResultNodeID(const std::optional<QUuid>& resultNodeID)
{
    if (storeChanged(m_resultNodeID, resultNodeID))
        emit resultNodeIDChanged();
}

void Workflow::setCreatedAt(const QDateTime& createdAt)
{
    if (storeChanged(m_createdAt, createdAt))
        emit createdAtChanged();
}

void Workflow::setUpdatedAt(const QDateTime& updatedAt)
{
    if (storeChanged(m_updatedAt, updatedAt))
        emit updatedAtChanged();
    emit stamped();
}

void Workflow::stampUpdated()
{
    ++m_editCount;
    const QDateTime now = m_clock->now();
    setUpdatedAt(m_updatedAt.isValid() && m_updatedAt > now ? m_updatedAt : now);
}

void Workflow::noteSaved(quint64 editCount, qint64 revision)
{
    m_savedEditCount = std::max(m_savedEditCount, editCount);
    noteRead(revision);
}

void Workflow::noteRead(qint64 revision)
{
    m_revision = std::max(m_revision, revision);
}

QString Workflow::newWebhookSecret()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray bytes(reinterpret_cast<const char*>(words), sizeof(words));
    return QStringLiteral("wh_") + QString::fromLatin1(bytes.toHex());
}

WorkflowNodePtr Workflow::addNode(const QString& typeID, const QPointF& position)
{
    auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), typeID, position, AnyCodable::Map{});
    if (const auto definition = m_types->definition(typeID)) {
        for (const ConfigFieldSchema& field : definition->configSchema) {
            if (field.defaultValue)
                node->setConfigValue(field.id, *field.defaultValue);
        }
    }
    if (typeID == NodeTypeID::triggerWebhook)
        node->setConfigValue(QStringLiteral("secret"), newWebhookSecret());
    m_nodes.insert(node->id(), node);
    emit nodesChanged();
    stampUpdated();
    return node;
}

std::optional<Connection> Workflow::addConnection(const QUuid& from, const QString& sourcePort, const QUuid& to,
                                                  const QString& targetPort)
{
    if (!m_nodes.contains(from) || !m_nodes.contains(to) || from == to)
        return std::nullopt;
    for (const Connection& existing : m_connections) {
        if (existing.matches(from, sourcePort, to, targetPort))
            return std::nullopt;
    }
    if (wouldCreateCycle(from, to))
        return std::nullopt;
    const Connection connection{QUuid::createUuid(), from, sourcePort, to, targetPort};
    m_connections.insert(connection.id, connection);
    emit connectionsChanged();
    stampUpdated();
    return connection;
}

void Workflow::removeNodeEntry(const QUuid& nodeID)
{
    m_nodes.remove(nodeID);
    emit nodesChanged();
    ConnectionMap kept;
    for (const Connection& connection : m_connections) {
        if (connection.sourceNodeID != nodeID && connection.targetNodeID != nodeID)
            kept.insert(connection.id, connection);
    }
    if (kept.size() != m_connections.size()) {
        m_connections = kept;
        emit connectionsChanged();
    }
    stampUpdated();
}

void Workflow::removeNode(const QUuid& nodeID)
{
    removeNodeEntry(nodeID);
}

void Workflow::removeConnection(const QUuid& connectionID)
{
    m_connections.remove(connectionID);
    emit connectionsChanged();
    stampUpdated();
}

void Workflow::putNode(const WorkflowNodePtr& node)
{
    m_nodes.insert(node->id(), node);
    emit nodesChanged();
    stampUpdated();
}

void Workflow::putConnection(const Connection& connection)
{
    m_connections.insert(connection.id, connection);
    emit connectionsChanged();
    stampUpdated();
}

void Workflow::touch()
{
    stampUpdated();
}

int Workflow::removeUnknownTypeNodes()
{
    const QList<QUuid> unknown = snapshot().unknownTypeNodeIDs(*m_types);
    for (const QUuid& id : unknown)
        removeNodeEntry(id);
    return int(unknown.size());
}

QList<WorkflowNodePtr> Workflow::nodesFor(const QList<QUuid>& ids) const
{
    QList<WorkflowNodePtr> nodes;
    nodes.reserve(ids.size());
    for (const QUuid& id : ids)
        nodes.append(m_nodes.value(id));
    return nodes;
}

bool Workflow::wouldCreateCycle(const QUuid& from, const QUuid& to) const
{
    return FlowGraph::wouldCreateCycle(m_connections, from, to);
}

std::optional<QList<WorkflowNodePtr>> Workflow::topologicalOrder() const
{
    const auto order = FlowGraph::topologicalOrder(m_nodes.keys(), m_connections);
    if (!order)
        return std::nullopt;
    return nodesFor(*order);
}

std::optional<QList<QList<WorkflowNodePtr>>> Workflow::layers() const
{
    const auto layers = FlowGraph::layers(m_nodes.keys(), m_connections);
    if (!layers)
        return std::nullopt;
    QList<QList<WorkflowNodePtr>> result;
    result.reserve(layers->size());
    for (const QList<QUuid>& layer : *layers)
        result.append(nodesFor(layer));
    return result;
}

QSet<QUuid> Workflow::downstreamNodeIDs(const QUuid& from) const
{
    return FlowGraph::downstreamNodeIDs(m_connections, from);
}

QList<WorkflowNodePtr> Workflow::entryNodes() const
{
    return entryNodes(*m_types);
}

// Read from the live nodes: lists and cards ask this of every flow on each
// redraw, and a snapshot would copy every node's data to answer.
QList<WorkflowNodePtr> Workflow::entryNodes(const NodeTypeRegistry& types) const
{
    QList<WorkflowNodePtr> entries;
    for (const WorkflowNodePtr& node : m_nodes)
        if (node && isEntryNodeType(types, node->typeID()))
            entries.append(node);
    return entries;
}

bool Workflow::usesAI() const
{
    return std::any_of(m_nodes.cbegin(), m_nodes.cend(),
                       [this](const WorkflowNodePtr& node) { return node && isAINodeType(*m_types, node->typeID()); });
}

QStringList Workflow::unknownTypeIDs() const
{
    return snapshot().unknownTypeIDs(*m_types);
}

QList<WorkflowNodePtr> Workflow::unknownTypeNodes() const
{
    return nodesFor(snapshot().unknownTypeNodeIDs(*m_types));
}

QList<QUuid> Workflow::referencedFlowIDs() const
{
    return snapshot().referencedFlowIDs();
}

QList<QUuid> Workflow::callingFlowIDs(const QUuid& flowID, const QList<const Workflow*>& flows)
{
    QList<WorkflowSnapshot> snapshots;
    snapshots.reserve(flows.size());
    for (const Workflow* flow : flows) {
        if (flow)
            snapshots.append(flow->snapshot());
    }
    return WorkflowSnapshot::callingFlowIDs(flowID, snapshots);
}

QList<PayloadVariable> Workflow::availableVariables(const QUuid& nodeID) const
{
    return VariableCatalog::availableVariables(snapshot(), nodeID, *m_types);
}

QList<PayloadVariable> Workflow::variableCatalog(const WorkflowNode& node, const NodeTypeDefinition& definition)
{
    return VariableCatalog::variableCatalog(node.data(), definition);
}

QSet<QString> Workflow::systemEventVariableKeys(const QString& eventName)
{
    return VariableCatalog::systemEventVariableKeys(eventName);
}

bool Workflow::hasDestructiveNodes() const
{
    return ::hasDestructiveNodes(snapshot(), *m_types);
}

QList<Workflow::DestructiveSummary> Workflow::destructiveSummaries() const
{
    return ::destructiveSummaries(snapshot(), *m_types);
}

WorkflowSnapshot Workflow::snapshot() const
{
    WorkflowSnapshot snapshot;
    snapshot.id = m_id;
    snapshot.name = m_name;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        if (it.value())
            snapshot.nodes.insert(it.key(), it.value()->data());
    }
    snapshot.connections = m_connections;
    snapshot.isEnabled = m_isEnabled;
    snapshot.isFavorite = m_isFavorite;
    snapshot.folderID = m_folderID;
    snapshot.allowAgentRuns = m_allowAgentRuns;
    snapshot.isLocked = m_isLocked;
    snapshot.resultNodeID = m_resultNodeID;
    snapshot.createdAt = m_createdAt;
    snapshot.updatedAt = m_updatedAt;
    snapshot.basis = {m_revision, m_writer, m_editCount};
    return snapshot;
}
