#include "builder/graphapplier.h"

#include "builder/graphautolayout.h"
#include "model/workflow.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kColumnStep = 350;
constexpr double kPlacementBranchOffset = 120;
constexpr double kRowStep = 160;
// The least room between two cards.
constexpr double kCardGap = 20;

QPointF connectedOrFreePoint(const WorkflowNode& node, const Workflow& workflow)
{
    QList<std::pair<QString, WorkflowNodePtr>> upstream;
    QList<WorkflowNodePtr> downstream;
    for (const Connection& connection : workflow.connections()) {
        if (connection.endsAt(node.id())) {
            if (const WorkflowNodePtr source = workflow.node(connection.sourceNodeID))
                upstream.append({connection.sourcePortID, source});
        }
        if (connection.startsAt(node.id())) {
            const WorkflowNodePtr target = workflow.node(connection.targetNodeID);
            if (target && target->id() != node.id())
                downstream.append(target);
        }
    }
    if (!upstream.isEmpty()) {
        double x = upstream.front().second->position().x();
        double sum = 0;
        for (const auto& [port, source] : upstream) {
            x = std::max(x, source->position().x());
            sum += source->position().y();
        }
        double y = sum / double(upstream.size());
        if (upstream.size() == 1 && upstream.front().first == u"outlet_yes")
            y -= kPlacementBranchOffset;
        else if (upstream.size() == 1 && upstream.front().first == u"outlet_no")
            y += kPlacementBranchOffset;
        return QPointF(x + kColumnStep, y);
    }
    if (!downstream.isEmpty()) {
        double x = downstream.front()->position().x();
        double sum = 0;
        for (const WorkflowNodePtr& target : downstream) {
            x = std::min(x, target->position().x());
            sum += target->position().y();
        }
        return QPointF(x - kColumnStep, sum / double(downstream.size()));
    }
    std::optional<double> lowest;
    for (const WorkflowNodePtr& other : workflow.nodes()) {
        if (other->id() != node.id())
            lowest = lowest ? std::max(*lowest, other->position().y()) : other->position().y();
    }
    return QPointF(100, lowest ? *lowest + kRowStep : 200);
}

// Moves down in rows until the node's card keeps its distance from every
// other card, each measured at its real size.
QPointF clearedPoint(QPointF point, const WorkflowNode& node, const Workflow& workflow, const CardSizing& cardSize)
{
    const QSizeF size = cardSize(node);
    bool moved = true;
    while (moved) {
        moved = false;
        const QRectF card = QRectF(point, size).adjusted(-kCardGap, -kCardGap, kCardGap, kCardGap);
        for (const WorkflowNodePtr& other : workflow.nodes()) {
            if (other->id() == node.id())
                continue;
            if (card.intersects(QRectF(other->position(), cardSize(*other)))) {
                point.setY(point.y() + kRowStep);
                moved = true;
                break;
            }
        }
    }
    return point;
}

} // namespace

void placeAddedNodes(const QList<QUuid>& nodeIDs, Workflow& workflow, const CardSizing& cardSize)
{
    for (const QUuid& id : nodeIDs) {
        const WorkflowNodePtr node = workflow.node(id);
        if (!node)
            continue;
        if (const auto anchorID = noteAnchorID(*node)) {
            if (const WorkflowNodePtr anchor = workflow.node(*anchorID)) {
                node->setPosition(GraphAutoLayout::anchoredNotePosition(anchor->position(), *anchor, workflow.types()));
                continue;
            }
        }
        node->setPosition(clearedPoint(connectedOrFreePoint(*node, workflow), *node, workflow, cardSize));
    }
}
