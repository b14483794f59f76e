#include "ui/editor/canvasviewmodel.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/nodeconfig.h"
#include "model/observablefield.h"

#include <algorithm>

namespace {

// Qt's own point and size comparisons are fuzzy; the camera announces any
// real change, however small.
bool samePoint(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

}  // namespace

QSizeF defaultNodeSize(const WorkflowNode& node, const NodeTypeRegistry& types)
{
    const QString type = node.typeID();
    const std::optional<NodeTypeDefinition> definition = types.definition(type);
    if (!definition)
        return {220, 74};
    if (type == NodeTypeID::utilityLogViewer || type == NodeTypeID::utilityFileLogViewer)
        return {nodeconfig::number(node.config(), QStringLiteral("_width"), 420), nodeconfig::number(node.config(), QStringLiteral("_height"), 340)};
    if (type == NodeTypeID::utilityTimeSeriesViewer)
        return {nodeconfig::number(node.config(), QStringLiteral("_width"), 480), nodeconfig::number(node.config(), QStringLiteral("_height"), 280)};
    const qsizetype rows = std::max<qsizetype>({definition->inlets().size(), definition->outlets().size(), 1});
    return {220, double(rows) * 24 + 50};
}

CanvasViewModel::CanvasViewModel(const NodeTypeRegistry& types, QObject* parent)
    : QObject(parent), m_types(types)
{
}

void CanvasViewModel::setOffset(const QPointF& offset)
{
    if (samePoint(m_offset, offset))
        return;
    m_offset = offset;
    emit offsetChanged();
}

void CanvasViewModel::setScale(double scale)
{
    if (storeChanged(m_scale, scale))
        emit scaleChanged();
}

void CanvasViewModel::setViewSize(const QSizeF& size)
{
    m_viewSize = size;
}

void CanvasViewModel::setDraggingNode(bool dragging)
{
    m_isDraggingNode = dragging;
}

void CanvasViewModel::setDraggingConnection(bool dragging)
{
    m_isDraggingConnection = dragging;
}

void CanvasViewModel::setDragConnectionSourceNodeID(const std::optional<QUuid>& id)
{
    m_dragSourceNodeID = id;
}

void CanvasViewModel::setDragConnectionSourcePortID(const std::optional<QString>& id)
{
    m_dragSourcePortID = id;
}

void CanvasViewModel::setPreviewBoundsProvider(PreviewBoundsProvider provider)
{
    m_previewBoundsProvider = std::move(provider);
}

QPointF CanvasViewModel::viewToWorld(const QPointF& view) const
{
    return {(view.x() - m_offset.x()) / m_scale, (view.y() - m_offset.y()) / m_scale};
}

QPointF CanvasViewModel::worldToView(const QPointF& world) const
{
    return {world.x() * m_scale + m_offset.x(), world.y() * m_scale + m_offset.y()};
}

void CanvasViewModel::zoom(double delta, const QPointF& anchor)
{
    const double next = std::max(std::min(m_scale + delta, kMaxScale), kMinScale);
    if (next == m_scale)
        return;
    const QPointF world = viewToWorld(anchor);
    setScale(next);
    setOffset({anchor.x() - next * world.x(), anchor.y() - next * world.y()});
}

void CanvasViewModel::zoomToFit(const QList<WorkflowNodePtr>& nodes, const std::optional<QRectF>& extra,
                                const QSizeF& viewSize)
{
    const Camera camera = fittedCamera(nodes, extra, viewSize);
    if (nodes.isEmpty()) {
        setOffset(camera.offset);
        setScale(camera.scale);
        return;
    }
    setScale(camera.scale);
    setOffset(camera.offset);
}

CanvasViewModel::Camera CanvasViewModel::fittedCamera(const QList<WorkflowNodePtr>& nodes,
                                                      const std::optional<QRectF>& extra, const QSizeF& viewSize) const
{
    if (nodes.isEmpty())
        return Camera{1.0, QPointF(0, 0)};
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const WorkflowNodePtr& node : nodes) {
        const QPointF at = node->position();
        const QSizeF size = defaultNodeSize(*node, m_types);
        if (first) {
            minX = at.x(), minY = at.y(), maxX = at.x() + size.width(), maxY = at.y() + size.height();
            first = false;
            continue;
        }
        minX = std::min(minX, at.x());
        minY = std::min(minY, at.y());
        maxX = std::max(maxX, at.x() + size.width());
        maxY = std::max(maxY, at.y() + size.height());
    }
    std::optional<QRectF> rect = extra;
    if (!rect && m_previewBoundsProvider)
        rect = m_previewBoundsProvider();
    if (rect && !rect->isNull() && !rect->isEmpty()) {
        const QRectF r = rect->normalized();
        minX = std::min(minX, r.left());
        minY = std::min(minY, r.top());
        maxX = std::max(maxX, r.right());
        maxY = std::max(maxY, r.bottom());
    }
    const double left = minX - kFitMargin;
    const double top = minY - kFitMargin;
    const double width = (maxX + kFitMargin) - left;
    const double height = (maxY + kFitMargin) - top;
    const double fit = std::min(viewSize.width() / width, viewSize.height() / height);
    Camera camera;
    camera.scale = std::max(std::min(fit, 1.0), kMinScale);
    camera.offset = QPointF((viewSize.width() - width * camera.scale) / 2 - left * camera.scale,
                            (viewSize.height() - height * camera.scale) / 2 - top * camera.scale);
    return camera;
}

void CanvasViewModel::resetZoom()
{
    setScale(1.0);
    setOffset({0, 0});
}

