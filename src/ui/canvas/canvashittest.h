#pragma once

#include "model/portdefinition.h"
#include "model/workflownode.h"

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class CanvasPorts;
class CanvasSceneSync;
class NodeTypeRegistry;
class QGraphicsItem;
class WorkflowViewModel;

// Which node, port or connection lies under a canvas point. Where ports and
// curves lie comes from the flow and the catalogue (CanvasPorts); among
// cards the scene says which is on top (without a scene, the flow's order),
// and a card's rectangle is its item's frame when it has one. The flow
// model is held weakly: with it gone nothing is hit.
class CanvasHitTest final {
public:
    struct Hit {
        QUuid nodeID;
        std::optional<QString> portID;
        std::optional<PortDirection> portDirection;
        bool operator==(const Hit&) const = default;
    };

    static constexpr double kConnectionTolerance = 8;

    CanvasHitTest(const NodeTypeRegistry& types, const CanvasPorts& ports, const CanvasSceneSync& items,
                  const QGraphicsItem* nodeLayer)
        : m_types(types), m_ports(ports), m_items(items), m_nodeLayer(nodeLayer)
    {
    }

    void setModel(WorkflowViewModel* workflowVM) { m_workflowVM = workflowVM; }

    std::optional<Hit> hitTest(const QPointF& worldPoint) const;
    std::optional<QPointF> portPoint(const QUuid& nodeID, const QString& portID, bool isOutlet) const;
    QRectF cardRect(const WorkflowNode& node) const;
    // Every card's rectangle, in the flow's order: what hides the previews
    // of called flows beneath.
    QList<QRectF> cardRects() const;
    std::optional<QUuid> connectionAt(const QPointF& worldPoint,
                                      double tolerance = kConnectionTolerance) const;
    // The sub-flow node whose run arrow is under the point.
    std::optional<QUuid> runArrowNodeID(const QPointF& worldPoint) const;
    QSet<QUuid> nodeIDs(const QRectF& rect) const;
    QSet<QUuid> connectionIDs(const QRectF& rect) const;

private:
    const NodeTypeRegistry& m_types;
    const CanvasPorts& m_ports;
    const CanvasSceneSync& m_items;
    const QGraphicsItem* m_nodeLayer;
    QPointer<WorkflowViewModel> m_workflowVM;
};
