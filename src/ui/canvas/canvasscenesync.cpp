#include "ui/canvas/canvasscenesync.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/runferrowispspec.h"
#include "ui/canvas/canvasports.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/portdotlayer.h"
#include "ui/canvas/runarrowlayer.h"
#include "ui/editor/workflowviewmodel.h"

#include <QSet>

#include <utility>

CanvasSceneSync::CanvasSceneSync(const NodeTypeRegistry& types, const CanvasPorts& ports, QGraphicsItem* nodeLayer,
                                 QGraphicsItem* connectionLayer, QObject* parent)
    : QObject(parent), m_types(types), m_ports(ports), m_nodeLayer(nodeLayer), m_connectionLayer(connectionLayer)
{
}

CanvasSceneSync::~CanvasSceneSync() = default;

void CanvasSceneSync::setModel(WorkflowViewModel* workflowVM)
{
    const bool flowChanged = workflowVM != m_workflowVM.data();
    m_workflowVM = workflowVM;
    m_connectionsByNodeCurrent = false;
    if (flowChanged && m_didArmLiveStatusObservation)
        stopObserving();
}

void CanvasSceneSync::stopObserving()
{
    for (const auto& connection : std::as_const(m_flowConnections))
        disconnect(connection);
    m_flowConnections.clear();
    for (const auto& list : std::as_const(m_nodeConnections)) {
        for (const auto& connection : list)
            disconnect(connection);
    }
    m_nodeConnections.clear();
    m_didArmLiveStatusObservation = false;
}

void CanvasSceneSync::syncNodeCard(const WorkflowNode& node, NodeCardLayer* card)
{
    const bool selected = m_workflowVM && m_workflowVM->selection().nodeIDs().contains(node.id());
    card->update(node, selected);
}

void CanvasSceneSync::syncNodeLayers()
{
    if (!m_workflowVM)
        return;
    const Workflow::NodeMap& nodes = m_workflowVM->workflow().nodes();
    for (auto it = m_nodeCardLayers.begin(); it != m_nodeCardLayers.end();) {
        if (!nodes.contains(it.key())) {
            delete it.value();
            it = m_nodeCardLayers.erase(it);
        } else {
            ++it;
        }
    }
    QList<NodeCardLayer*> created;
    QList<QUuid> becameIncoming;
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        const WorkflowNode& node = *it.value();
        NodeCardLayer* card = m_nodeCardLayers.value(it.key());
        if (!card) {
            card = new NodeCardLayer(node, m_types, m_workflowVM->viewers(), m_nodeLayer);
            card->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
            m_nodeCardLayers.insert(it.key(), card);
            created.append(card);
            if (m_didArmLiveStatusObservation)
                observeNode(it.value());
        }
        const auto before = card->lastVisualState().kind;
        syncNodeCard(node, card);
        if (before != NodeCardLayer::VisualStateKind::incoming
            && card->lastVisualState().kind == NodeCardLayer::VisualStateKind::incoming)
            becameIncoming.append(it.key());
    }
    if (created.size() > 1 && created.size() <= maxEntranceGlows) {
        for (qsizetype i = 0; i < created.size(); ++i)
            created[i]->playEntranceGlow(double(i) * 0.06);
    }
    for (const QUuid& nodeID : std::as_const(becameIncoming)) {
        if (!m_workflowVM)
            break;
        const Workflow::ConnectionMap& connections = m_workflowVM->workflow().connections();
        for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
            if (it->targetNodeID != nodeID)
                continue;
            if (ConnectionShapeLayer* layer = m_connectionShapeLayers.value(it.key()))
                layer->playPulse(0.5);
        }
    }
}

void CanvasSceneSync::syncConnection(const QUuid& connectionID)
{
    const Workflow& flow = m_workflowVM->workflow();
    const auto found = flow.connections().constFind(connectionID);
    if (found == flow.connections().constEnd())
        return;
    const Connection& connection = *found;
    ConnectionShapeLayer* layer = m_connectionShapeLayers.value(connectionID);
    if (!layer) {
        layer = new ConnectionShapeLayer(m_connectionLayer);
        m_connectionShapeLayers.insert(connectionID, layer);
    }
    const std::optional<PortDefinition> sourcePort = m_ports.port(flow, connection.sourceNodeID, connection.sourcePortID);
    const std::optional<QColor> color = sourcePort ? std::optional(sourcePort->displayColor()) : std::nullopt;
    const WorkflowNodePtr source = flow.node(connection.sourceNodeID);
    const WorkflowNodePtr target = flow.node(connection.targetNodeID);
    layer->passesThroughDisabledNode = (source && source->isDisabled()) || (target && target->isDisabled());
    if (const auto from = m_ports.portPoint(flow, connection.sourceNodeID, connection.sourcePortID, true)) {
        if (const auto to = m_ports.portPoint(flow, connection.targetNodeID, connection.targetPortID, false))
            layer->updatePath(*from, *to, color);
    }
    layer->isSelected = m_workflowVM->selection().connectionIDs().contains(connectionID);
    layer->updateSelectionAppearance();
    layer->setStreamingActive(m_workflowVM->streamingGlowConnectionIDs().contains(connectionID)
                              || m_workflowVM->historicalGlowConnectionIDs().contains(connectionID)
                              || m_workflowVM->liveExecutionGlowConnectionIDs().contains(connectionID));
    if (color) {
        if (NodeCardLayer* card = m_nodeCardLayers.value(connection.targetNodeID)) {
            for (PortDotLayer* dot : card->inputPortLayers()) {
                if (dot->portDefinition().id == connection.targetPortID) {
                    dot->setFillColor(*color);
                    break;
                }
            }
        }
    }
}

void CanvasSceneSync::syncConnectionLayers()
{
    if (!m_workflowVM)
        return;
    const Workflow::ConnectionMap& connections = m_workflowVM->workflow().connections();
    for (auto it = m_connectionShapeLayers.begin(); it != m_connectionShapeLayers.end();) {
        if (!connections.contains(it.key())) {
            delete it.value();
            it = m_connectionShapeLayers.erase(it);
        } else {
            ++it;
        }
    }
    for (NodeCardLayer* card : std::as_const(m_nodeCardLayers)) {
        for (PortDotLayer* dot : card->inputPortLayers())
            dot->setFillColor(dot->portDefinition().displayColor());
    }
    indexConnectionsByNode();
    for (auto it = connections.cbegin(); it != connections.cend(); ++it)
        syncConnection(it.key());
}

void CanvasSceneSync::indexConnectionsByNode()
{
    m_connectionsByNode.clear();
    m_connectionsByNodeCurrent = m_workflowVM != nullptr;
    if (!m_workflowVM)
        return;
    const Workflow::ConnectionMap& connections = m_workflowVM->workflow().connections();
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        m_connectionsByNode[it->sourceNodeID].append(it.key());
        if (it->targetNodeID != it->sourceNodeID)
            m_connectionsByNode[it->targetNodeID].append(it.key());
    }
}

void CanvasSceneSync::syncAll()
{
    syncNodeLayers();
    syncConnectionLayers();
}

void CanvasSceneSync::remakeItems()
{
    for (NodeCardLayer* card : std::as_const(m_nodeCardLayers))
        delete card;
    m_nodeCardLayers.clear();
    for (ConnectionShapeLayer* layer : std::as_const(m_connectionShapeLayers))
        delete layer;
    m_connectionShapeLayers.clear();
}

QList<QUuid> CanvasSceneSync::connectionsTouching(const QUuid& nodeID)
{
    if (!m_connectionsByNodeCurrent)
        indexConnectionsByNode();
    return m_connectionsByNode.value(nodeID);
}

std::pair<WorkflowNodePtr, NodeCardLayer*> CanvasSceneSync::nodeAndCard(const QUuid& nodeID) const
{
    if (!m_workflowVM)
        return {};
    WorkflowNodePtr node = m_workflowVM->workflow().node(nodeID);
    NodeCardLayer* card = m_nodeCardLayers.value(nodeID);
    if (!node || !card)
        return {};
    return {std::move(node), card};
}

void CanvasSceneSync::nodeChanged(const QUuid& nodeID)
{
    const auto [node, card] = nodeAndCard(nodeID);
    if (!node)
        return;
    const auto before = card->lastVisualState().kind;
    syncNodeCard(*node, card);
    const bool becameIncoming = before != NodeCardLayer::VisualStateKind::incoming
        && card->lastVisualState().kind == NodeCardLayer::VisualStateKind::incoming;
    // Only the connections that touch the node move or recolour; an inlet
    // dot keeps the colour of the outlet that feeds it.
    const Workflow::ConnectionMap& connections = m_workflowVM->workflow().connections();
    for (const QUuid& connectionID : connectionsTouching(nodeID)) {
        const auto it = connections.constFind(connectionID);
        if (it == connections.cend())
            continue;
        syncConnection(connectionID);
        if (becameIncoming && it->targetNodeID == nodeID) {
            if (ConnectionShapeLayer* layer = m_connectionShapeLayers.value(connectionID))
                layer->playPulse(0.5);
        }
    }
}

void CanvasSceneSync::nodeMoved(const QUuid& nodeID)
{
    const auto [node, card] = nodeAndCard(nodeID);
    if (!node)
        return;
    // A move changes nothing the card draws: laying it out and painting it
    // again (its cached picture dropped) made dragging many cards crawl.
    card->setFrame(QRectF(node->position(), card->frame().size()));
    // A sub-flow node's "View Flow" pill sits on its card and goes with it.
    if (RunArrowLayer* arrow = m_runArrowLayers.value(nodeID)) {
        placeRunArrow(*arrow, *card);
        emit runNodeMoved(nodeID);
    }
    for (const QUuid& connectionID : connectionsTouching(nodeID)) {
        if (m_moveBatchDepth > 0)
            m_movedConnections.insert(connectionID);
        else
            syncConnection(connectionID);
    }
}

void CanvasSceneSync::endMoveBatch()
{
    if (--m_moveBatchDepth > 0)
        return;
    const QSet<QUuid> moved = std::exchange(m_movedConnections, {});
    if (!m_workflowVM)
        return;
    for (const QUuid& connectionID : moved)
        syncConnection(connectionID);
}

void CanvasSceneSync::observeNode(const WorkflowNodePtr& node)
{
    const QUuid id = node->id();
    if (m_nodeConnections.contains(id))
        return;
    WorkflowNode* raw = node.get();
    auto changed = [this, id] { nodeChanged(id); };
    auto moved = [this, id] { nodeMoved(id); };
    // A sub-flow node's configuration names the flows it calls: a flow
    // picked or dropped in the inspector shows or leaves its preview now.
    const bool callsFlows = node->typeID() == NodeTypeID::actionRunFerrowisp;
    auto configChanged = [this, id, callsFlows] {
        nodeChanged(id);
        if (callsFlows)
            refreshRunNodePreviews();
    };
    m_nodeConnections.insert(id, {
        connect(raw, &WorkflowNode::positionChanged, this, moved),
        connect(raw, &WorkflowNode::configChanged, this, configChanged),
        connect(raw, &WorkflowNode::customNameChanged, this, changed),
        connect(raw, &WorkflowNode::isDisabledChanged, this, changed),
        connect(raw, &WorkflowNode::executionStatusChanged, this, changed),
    });
}

void CanvasSceneSync::armLiveStatusObservation()
{
    if (m_didArmLiveStatusObservation || !m_workflowVM)
        return;
    m_didArmLiveStatusObservation = true;
    // Connections changed while nobody followed them are indexed afresh.
    m_connectionsByNodeCurrent = false;
    WorkflowViewModel* model = m_workflowVM.data();
    Workflow* flow = &model->workflow();
    m_flowConnections = {
        // Membership changes come one node at a time (a paste adds several):
        // they are gathered into one sync on the next turn of the event
        // loop, so nodes added together arrive together.
        connect(flow, &Workflow::nodesChanged, this, [this] { scheduleMembershipSync(); }),
        connect(flow, &Workflow::connectionsChanged, this, [this] { syncConnectionLayers(); }),
        connect(&model->selection(), &FlowSelection::connectionIDsChanged, this, [this] { syncConnectionLayers(); }),
        connect(model, &WorkflowViewModel::streamingGlowConnectionIDsChanged, this, [this] { syncConnectionLayers(); }),
        connect(model, &WorkflowViewModel::historicalGlowConnectionIDsChanged, this, [this] { syncConnectionLayers(); }),
        connect(model, &WorkflowViewModel::liveExecutionGlowConnectionIDsChanged, this,
                [this] { syncConnectionLayers(); }),
        connect(&model->selection(), &FlowSelection::nodeIDsChanged, this, [this] {
            if (!m_workflowVM)
                return;
            // Only the cards that gain or lose the outline are drawn again.
            const QSet<QUuid>& selected = m_workflowVM->selection().nodeIDs();
            for (auto it = m_nodeCardLayers.cbegin(); it != m_nodeCardLayers.cend(); ++it) {
                if (it.value()->isSelected() == selected.contains(it.key()))
                    continue;
                if (const WorkflowNodePtr node = m_workflowVM->workflow().node(it.key()))
                    syncNodeCard(*node, it.value());
            }
        }),
    };
    for (const WorkflowNodePtr& node : flow->nodes())
        observeNode(node);
}

void CanvasSceneSync::scheduleMembershipSync()
{
    if (m_membershipSyncPending)
        return;
    m_membershipSyncPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_membershipSyncPending = false;
        if (!m_workflowVM)
            return;
        const auto& nodes = m_workflowVM->workflow().nodes();
        for (auto it = m_nodeConnections.begin(); it != m_nodeConnections.end();) {
            if (!nodes.contains(it.key())) {
                for (const auto& connection : std::as_const(it.value()))
                    disconnect(connection);
                it = m_nodeConnections.erase(it);
            } else {
                ++it;
            }
        }
        for (const WorkflowNodePtr& node : nodes)
            observeNode(node);
        syncNodeLayers();
        syncConnectionLayers();
        refreshRunNodePreviews();
    }, Qt::QueuedConnection);
}

void CanvasSceneSync::syncRunArrowLayers(const QList<WorkflowNodePtr>& runNodes)
{
    QSet<QUuid> given;
    for (const WorkflowNodePtr& node : runNodes)
        given.insert(node->id());
    for (auto it = m_runArrowLayers.begin(); it != m_runArrowLayers.end();) {
        if (!given.contains(it.key())) {
            delete it.value();
            it = m_runArrowLayers.erase(it);
        } else {
            ++it;
        }
    }
    const QColor tint = nodeCategoryColor(NodeCategory::Action);
    for (const WorkflowNodePtr& node : runNodes) {
        if (RunFerrowispSpec::fromNodeConfig(node->config()).invocations.isEmpty()) {
            delete m_runArrowLayers.take(node->id());
            continue;
        }
        NodeCardLayer* card = m_nodeCardLayers.value(node->id());
        if (!card)
            continue;
        RunArrowLayer* arrow = m_runArrowLayers.value(node->id());
        if (!arrow) {
            arrow = new RunArrowLayer(m_nodeLayer);
            m_runArrowLayers.insert(node->id(), arrow);
        }
        arrow->setLabelColor(tint);
        if (const auto glyph = RunArrowLayer::arrowGlyph(tint))
            arrow->setGlyph(*glyph);
        placeRunArrow(*arrow, *card);
    }
}

void CanvasSceneSync::placeRunArrow(RunArrowLayer& arrow, const NodeCardLayer& card)
{
    const QRectF frame = card.frame();
    arrow.setFrame(QRectF(frame.right() - RunArrowLayer::kWidth - 12, frame.bottom() - 28, RunArrowLayer::kWidth,
                          RunArrowLayer::kHeight));
}

void CanvasSceneSync::refreshRunNodePreviews()
{
    if (!m_workflowVM)
        return;
    QList<WorkflowNodePtr> runNodes;
    for (const WorkflowNodePtr& node : m_workflowVM->workflow().nodes()) {
        if (node->typeID() == NodeTypeID::actionRunFerrowisp)
            runNodes.append(node);
    }
    syncRunArrowLayers(runNodes);
    emit runNodesRefreshed();
}
