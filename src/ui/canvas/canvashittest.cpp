#include "ui/canvas/canvashittest.h"

#include "ui/canvas/canvasports.h"
#include "ui/canvas/canvasscenesync.h"

#include "catalog/nodetyperegistry.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/runarrowlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QGraphicsScene>

namespace {

bool hitTestContainsHalfOpen(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

}  // namespace

std::optional<CanvasHitTest::Hit> CanvasHitTest::hitTest(const QPointF& worldPoint) const
{
    if (!m_workflowVM)
        return std::nullopt;
    const Workflow& flow = m_workflowVM->workflow();
    // The scene's index gives the cards near the point, topmost first, so
    // among overlapping cards the one drawn on top wins. Nodes without a card
    // yet come after them (all nodes, without a scene), in the flow's order.
    QList<WorkflowNodePtr> candidates;
    const QGraphicsScene* scene = m_nodeLayer->scene();
    if (scene) {
        const double reach = CanvasPorts::kPortReach + 1;
        const QRectF around(worldPoint.x() - reach, worldPoint.y() - reach, 2 * reach, 2 * reach);
        for (QGraphicsItem* item : scene->items(around, Qt::IntersectsItemBoundingRect, Qt::DescendingOrder)) {
            if (item->parentItem() != m_nodeLayer)
                continue;
            if (auto* card = dynamic_cast<NodeCardLayer*>(item)) {
                if (const WorkflowNodePtr node = flow.node(card->nodeID()))
                    candidates.append(node);
            }
        }
    }
    if (!scene || m_items.nodeCardLayers().size() < flow.nodes().size()) {
        for (const WorkflowNodePtr& node : flow.nodes()) {
            if (!scene || !m_items.nodeCardLayers().contains(node->id()))
                candidates.append(node);
        }
    }
    for (const WorkflowNodePtr& node : std::as_const(candidates)) {
        if (const auto port = m_ports.portAt(*node, worldPoint))
            return Hit{node->id(), port->first, port->second};
    }
    for (const WorkflowNodePtr& node : std::as_const(candidates)) {
        if (hitTestContainsHalfOpen(cardRect(*node), worldPoint))
            return Hit{node->id(), std::nullopt, std::nullopt};
    }
    return std::nullopt;
}

std::optional<QPointF> CanvasHitTest::portPoint(const QUuid& nodeID, const QString& portID, bool isOutlet) const
{
    if (!m_workflowVM)
        return std::nullopt;
    return m_ports.portPoint(m_workflowVM->workflow(), nodeID, portID, isOutlet);
}

QRectF CanvasHitTest::cardRect(const WorkflowNode& node) const
{
    if (const NodeCardLayer* card = m_items.nodeCardLayers().value(node.id()))
        return card->frame();
    // Without a card the size is measured as the card would be.
    return QRectF(node.position(), defaultNodeSize(node, m_types));
}

QList<QRectF> CanvasHitTest::cardRects() const
{
    QList<QRectF> rects;
    if (!m_workflowVM)
        return rects;
    rects.reserve(m_workflowVM->workflow().nodes().size());
    for (const WorkflowNodePtr& node : m_workflowVM->workflow().nodes())
        rects.append(cardRect(*node));
    return rects;
}

std::optional<QUuid> CanvasHitTest::connectionAt(const QPointF& worldPoint, double tolerance) const
{
    if (!m_workflowVM)
        return std::nullopt;
    return m_ports.connectionAt(m_workflowVM->workflow(), worldPoint, tolerance);
}

std::optional<QUuid> CanvasHitTest::runArrowNodeID(const QPointF& worldPoint) const
{
    for (auto it = m_items.runArrowLayers().cbegin(); it != m_items.runArrowLayers().cend(); ++it) {
        if (it.value()->frame().adjusted(-6, -6, 6, 6).contains(worldPoint))
            return it.key();
    }
    return std::nullopt;
}

QSet<QUuid> CanvasHitTest::nodeIDs(const QRectF& rect) const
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

QSet<QUuid> CanvasHitTest::connectionIDs(const QRectF& rect) const
{
    if (!m_workflowVM)
        return {};
    return m_ports.connectionIDs(m_workflowVM->workflow(), rect);
}
