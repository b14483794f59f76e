// Which node, port or connection lies under a canvas point, and where ports
// are. Answers come from the flow and the catalogue; a card's rectangle is
// its item's frame when it has one.
#include "ui/canvas/canvasview.h"

#include "catalog/nodetyperegistry.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/runarrowlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QGraphicsScene>
#include <QLineF>

namespace {

bool containsHalfOpen(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

}  // namespace

const CanvasView::PortGeometry& CanvasView::portGeometry(const QString& typeID) const
{
    auto it = m_portGeometry.find(typeID);
    if (it == m_portGeometry.end()) {
        PortGeometry geometry;
        if (const auto definition = m_types.definition(typeID)) {
            geometry.known = true;
            geometry.inlets = definition->inlets();
            geometry.outlets = definition->outlets();
        }
        it = m_portGeometry.insert(typeID, geometry);
    }
    return *it;
}

double CanvasView::outletX(const WorkflowNode& node) const
{
    return node.position().x() + defaultNodeSize(node, m_types).width();
}

QPointF CanvasView::portCentre(const WorkflowNode& node, qsizetype index, bool isOutlet) const
{
    const double x = isOutlet ? outletX(node) : node.position().x();
    return {x, node.position().y() + NodeCardLayer::kPortTop + NodeCardLayer::kPortPitch * double(index)};
}

std::optional<std::pair<QString, PortDirection>> CanvasView::hitTestPort(const WorkflowNode& node,
                                                                         const QPointF& point) const
{
    const PortGeometry& geometry = portGeometry(node.typeID());
    if (!geometry.known)
        return std::nullopt;
    for (qsizetype i = 0; i < geometry.inlets.size(); ++i) {
        if (QLineF(point, portCentre(node, i, false)).length() <= kPortReach)
            return std::pair{geometry.inlets[i].id, PortDirection::Inlet};
    }
    for (qsizetype i = 0; i < geometry.outlets.size(); ++i) {
        if (QLineF(point, portCentre(node, i, true)).length() <= kPortReach)
            return std::pair{geometry.outlets[i].id, PortDirection::Outlet};
    }
    return std::nullopt;
}

std::optional<CanvasView::HitResult> CanvasView::hitTest(const QPointF& worldPoint) const
{
    if (!m_workflowVM)
        return std::nullopt;
    const Workflow& flow = m_workflowVM->workflow();
    // The scene's index gives the cards near the point, topmost first, so
    // among overlapping cards the one drawn on top wins. Nodes without a card
    // yet come after them, in the flow's order.
    QList<WorkflowNodePtr> candidates;
    const double reach = kPortReach + 1;
    const QRectF around(worldPoint.x() - reach, worldPoint.y() - reach, 2 * reach, 2 * reach);
    for (QGraphicsItem* item : scene()->items(around, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
        if (item->parentItem() != m_nodeLayer)
            continue;
        if (auto* card = dynamic_cast<NodeCardLayer*>(item)) {
            if (const WorkflowNodePtr node = flow.node(card->nodeID()))
                candidates.append(node);
        }
    }
    if (m_nodeCardLayers.size() < flow.nodes().size()) {
        for (const WorkflowNodePtr& node : flow.nodes()) {
            if (!m_nodeCardLayers.contains(node->id()))
                candidates.append(node);
        }
    }
    for (const WorkflowNodePtr& node : std::as_const(candidates)) {
        if (const auto port = hitTestPort(*node, worldPoint))
            return HitResult{node->id(), port->first, port->second};
    }
    for (const WorkflowNodePtr& node : std::as_const(candidates)) {
        if (containsHalfOpen(cardRect(*node), worldPoint))
            return HitResult{node->id(), std::nullopt, std::nullopt};
    }
    return std::nullopt;
}

std::optional<QPointF> CanvasView::portPoint(const QUuid& nodeID, const QString& portID, bool isOutlet) const
{
    if (!m_workflowVM)
        return std::nullopt;
    const WorkflowNodePtr node = m_workflowVM->workflow().node(nodeID);
    if (!node)
        return std::nullopt;
    const PortGeometry& geometry = portGeometry(node->typeID());
    const QList<PortDefinition>& ports = isOutlet ? geometry.outlets : geometry.inlets;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        if (ports[i].id == portID)
            return portCentre(*node, i, isOutlet);
    }
    return std::nullopt;
}

std::optional<PortDefinition> CanvasView::portDefinition(const QUuid& nodeID, const QString& portID) const
{
    if (!m_workflowVM)
        return std::nullopt;
    const WorkflowNodePtr node = m_workflowVM->workflow().node(nodeID);
    if (!node)
        return std::nullopt;
    const PortGeometry& geometry = portGeometry(node->typeID());
    for (const QList<PortDefinition>* ports : {&geometry.inlets, &geometry.outlets}) {
        for (const PortDefinition& port : *ports) {
            if (port.id == portID)
                return port;
        }
    }
    return std::nullopt;
}

std::optional<PortDataType> CanvasView::portDataType(const QUuid& nodeID, const QString& portID) const
{
    const std::optional<PortDefinition> port = portDefinition(nodeID, portID);
    return port ? std::optional(port->dataType) : std::nullopt;
}

std::optional<QColor> CanvasView::portColor(const QUuid& nodeID, const QString& portID) const
{
    const std::optional<PortDefinition> port = portDefinition(nodeID, portID);
    return port ? std::optional(port->displayColor()) : std::nullopt;
}

QRectF CanvasView::cardRect(const WorkflowNode& node) const
{
    if (const NodeCardLayer* card = m_nodeCardLayers.value(node.id()))
        return card->frame();
    // Without a card the size is measured as the card would be.
    return QRectF(node.position(), defaultNodeSize(node, m_types));
}

std::optional<QList<QPointF>> CanvasView::connectionSamples(const QUuid& connectionID) const
{
    const auto& connections = m_workflowVM->workflow().connections();
    const auto it = connections.constFind(connectionID);
    if (it == connections.constEnd())
        return std::nullopt;
    const auto from = portPoint(it->sourceNodeID, it->sourcePortID, true);
    const auto to = portPoint(it->targetNodeID, it->targetPortID, false);
    if (!from || !to)
        return std::nullopt;
    return connectionCurveSamples(*from, *to);
}

std::optional<QUuid> CanvasView::connectionAt(const QPointF& worldPoint, double tolerance) const
{
    if (!m_workflowVM)
        return std::nullopt;
    for (const QUuid& id : m_workflowVM->workflow().connections().keys()) {
        const auto samples = connectionSamples(id);
        if (!samples)
            continue;
        for (const QPointF& sample : *samples) {
            if (QLineF(worldPoint, sample).length() <= tolerance)
                return id;
        }
    }
    return std::nullopt;
}

std::optional<QUuid> CanvasView::runArrowNodeID(const QPointF& worldPoint) const
{
    for (auto it = m_runArrowLayers.cbegin(); it != m_runArrowLayers.cend(); ++it) {
        if (it.value()->frame().adjusted(-6, -6, 6, 6).contains(worldPoint))
            return it.key();
    }
    return std::nullopt;
}

QSet<QUuid> CanvasView::nodeIDs(const QRectF& rect) const
{
    QSet<QUuid> ids;
    if (!m_workflowVM)
        return ids;
    for (const WorkflowNodePtr& node : m_workflowVM->workflow().nodes()) {
        if (cardRect(*node).intersects(rect))
            ids.insert(node->id());
    }
    return ids;
}

QSet<QUuid> CanvasView::connectionIDs(const QRectF& rect) const
{
    QSet<QUuid> ids;
    if (!m_workflowVM)
        return ids;
    for (const QUuid& id : m_workflowVM->workflow().connections().keys()) {
        const auto samples = connectionSamples(id);
        if (!samples)
            continue;
        for (const QPointF& sample : *samples) {
            if (rect.contains(sample)) {
                ids.insert(id);
                break;
            }
        }
    }
    return ids;
}

void CanvasView::jumpToCalledFlow(const QUuid& runNodeID)
{
    if (!m_workflowVM)
        return;
    if (const std::optional<QUuid> flowID = commands().calledFlowID(runNodeID))
        emit jumpToFlowRequested(*flowID);
}
