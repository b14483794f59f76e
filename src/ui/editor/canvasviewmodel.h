#pragma once

#include "model/workflownode.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <functional>
#include <optional>

class NodeTypeRegistry;

// The size a node's card takes on the canvas, in canvas units: viewer cards
// take their stored "_width"/"_height" (numbers only), other cards grow with
// their port rows, and a type the catalogue does not know gets a plain card.
QSizeF defaultNodeSize(const WorkflowNode& node, const NodeTypeRegistry& types);

// The camera (pan and zoom) of the canvas of one open flow, plus the gesture
// state other parts of the editor watch. A canvas point w is drawn at the view
// point w × scale + offset. The selection is the flow model's
// (WorkflowViewModel), which the canvas, the toolbar and the commands share.
//
// The camera announces only when an assignment changes it (points compared
// exactly, component by component); the view size and the drag state, which
// their readers ask for when they need them, announce nothing. Assignment never clamps: only
// what the model computes itself keeps to the zoom bounds. Main thread only.
class CanvasViewModel final : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinScale = 0.15;
    static constexpr double kMaxScale = 4.0;
    static constexpr double kFitMargin = 80.0;

    using PreviewBoundsProvider = std::function<std::optional<QRectF>()>;

    explicit CanvasViewModel(const NodeTypeRegistry& types, QObject* parent = nullptr);

    QPointF offset() const { return m_offset; }
    double scale() const { return m_scale; }
    QSizeF viewSize() const { return m_viewSize; }
    bool isDraggingNode() const { return m_isDraggingNode; }
    bool isDraggingConnection() const { return m_isDraggingConnection; }
    std::optional<QUuid> dragConnectionSourceNodeID() const { return m_dragSourceNodeID; }
    std::optional<QString> dragConnectionSourcePortID() const { return m_dragSourcePortID; }
    const PreviewBoundsProvider& previewBoundsProvider() const { return m_previewBoundsProvider; }

    void setOffset(const QPointF& offset);
    void setScale(double scale);
    void setViewSize(const QSizeF& size);
    void setDraggingNode(bool dragging);
    void setDraggingConnection(bool dragging);
    void setDragConnectionSourceNodeID(const std::optional<QUuid>& id);
    void setDragConnectionSourcePortID(const std::optional<QString>& id);
    void setPreviewBoundsProvider(PreviewBoundsProvider provider);

    // Installed by whoever animates the camera, so a user's gesture can stop
    // the animation; the model itself never calls or clears it.
    std::function<void()> cameraAnimationInterrupter;

    QPointF viewToWorld(const QPointF& view) const;
    QPointF worldToView(const QPointF& world) const;
    // Changes the scale by `delta` within the bounds, keeping the canvas
    // point under `anchor` where it is.
    void zoom(double delta, const QPointF& anchor);
    // Fits every card, and `extra` (or the previews' rectangle when none is
    // given), into `viewSize` with a margin, never magnifying beyond 1.
    void zoomToFit(const QList<WorkflowNodePtr>& nodes, const std::optional<QRectF>& extra, const QSizeF& viewSize);
    // The camera zoomToFit would set, without setting it (for an animated fit).
    struct Camera {
        double scale = 1.0;
        QPointF offset;
    };
    Camera fittedCamera(const QList<WorkflowNodePtr>& nodes, const std::optional<QRectF>& extra,
                        const QSizeF& viewSize) const;
    void resetZoom();

signals:
    void offsetChanged();
    void scaleChanged();

private:
    const NodeTypeRegistry& m_types;
    QPointF m_offset;
    double m_scale = 1.0;
    QSizeF m_viewSize;
    bool m_isDraggingNode = false;
    bool m_isDraggingConnection = false;
    std::optional<QUuid> m_dragSourceNodeID;
    std::optional<QString> m_dragSourcePortID;
    PreviewBoundsProvider m_previewBoundsProvider;
};
