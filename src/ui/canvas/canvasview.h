#pragma once

#include "model/portdefinition.h"
#include "model/workflownode.h"
#include "ui/canvas/canvasactions.h"
#include "ui/canvas/canvashittest.h"
#include "ui/canvas/canvasmenu.h"
#include "ui/canvas/canvasports.h"
#include "ui/canvas/canvaspreviews.h"
#include "ui/canvas/canvasscenesync.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QMenu>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <memory>
#include <optional>
#include <variant>

class CanvasGridLayer;
class CanvasAppearance;
class ConnectionRasterLayer;
class DragConnectionShapeLayer;
class NodeTypeRegistry;
class RubberBandLayer;

// The canvas of one open flow: a graphics view over a scene of its own whose
// view transform is the camera (a canvas point p shows at p × scale +
// offset). It owns no flow state: the camera lives in the CanvasViewModel,
// the flow, its run state and the selection (of nodes and connections) in the
// WorkflowViewModel, both held weakly; every operation that needs a model
// does nothing when it is gone. The view keeps the pointer's gestures, the
// scene's layers and the painting; the items follow the model through its
// CanvasSceneSync, and keys, menu items and drops act through its
// CanvasActions.
//
// The scene stacks, bottom to top: the grid, the connections, the previews'
// slot, the cards with the run arrows, the interaction layer, then the
// transient curve of a connection being drawn and the rubber band.
class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    struct Idle {};
    // The selected cards and preview cards, where they were at the press.
    struct DraggingNode {
        QHash<QUuid, QPointF> startPositions;
        QHash<PreviewKey, QPointF> previewStarts;
    };
    struct RubberBand {
        QPointF origin;
    };
    struct DraggingConnection {
        QUuid sourceNodeID;
        QString sourcePortID;
        PortDirection sourceDirection = PortDirection::Outlet;
    };
    struct Panning {
        QPointF startOffset;
    };
    struct ResizingNode {
        QUuid nodeID;
        QSizeF startSize;
    };
    using InteractionMode = std::variant<Idle, DraggingNode, RubberBand, DraggingConnection, Panning, ResizingNode>;

    explicit CanvasView(const NodeTypeRegistry& types, QWidget* parent = nullptr);
    ~CanvasView() override;

    // --- models and host ---
    void setModels(CanvasViewModel* canvasVM, WorkflowViewModel* workflowVM);
    CanvasViewModel* canvasVM() const { return m_canvasVM.data(); }
    WorkflowViewModel* workflowVM() const { return m_workflowVM.data(); }
    const NodeTypeRegistry& types() const { return m_types; }
    // The previews of called flows on this canvas, if any: refreshed when the
    // sub-flow nodes are synced, asked first by the delete commands, told of
    // hovers and of select all. Not owned; they unset themselves as they go.
    void setPreviews(CanvasPreviews* previews);
    CanvasPreviews* previews() const { return m_previews; }

    // --- scene layers ---
    CanvasGridLayer* gridLayer() const { return m_gridLayer; }
    QGraphicsItem* connectionLayer() const;
    // The same layer: it draws its connections as one cached picture.
    ConnectionRasterLayer* connectionRasterLayer() const { return m_connectionLayer; }
    // The slot of the previews of called flows, between connections and cards.
    QGraphicsItem* previewLayer() const { return m_previewLayer; }
    QGraphicsItem* nodeLayer() const { return m_nodeLayer; }
    QGraphicsItem* interactionLayer() const { return m_interactionLayer; }
    DragConnectionShapeLayer* dragConnectionLayer() const { return m_dragConnectionLayer; }
    RubberBandLayer* rubberBandLayer() const { return m_rubberBandLayer; }

    // --- the items and what acts on the flow ---
    CanvasSceneSync& sceneSync() { return *m_sync; }
    const CanvasSceneSync& sceneSync() const { return *m_sync; }
    CanvasActions& actions() { return *m_actions; }
    // What lies under a canvas point.
    const CanvasHitTest& hits() const { return *m_hits; }

    // --- camera, appearance and gestures ---
    void applyCameraTransform();
    bool fitCameraToContent();
    bool userAdjustedViewport() const { return m_userAdjustedViewport; }
    void setUserAdjustedViewport(bool adjusted) { m_userAdjustedViewport = adjusted; }
    bool didPreviewFit() const { return m_didPreviewFit; }
    void setDidPreviewFit(bool fitted) { m_didPreviewFit = fitted; }
    // Dark or light, and where the answer comes from.
    CanvasAppearance& appearance() { return *m_appearance; }
    const InteractionMode& interactionMode() const { return m_mode; }
    // The menu for a right-button press at a view point: the "Node" menu on
    // a card, the "Add Node" menu on empty canvas, none on a connection or
    // during a gesture.
    std::optional<CanvasMenu> menuForPoint(const QPointF& viewPoint);
    // The menu shown last (while it is open), for tests and accessibility.
    QMenu* shownMenu() const { return m_shownMenu.data(); }

signals:
    void cameraApplied();
    // The user asks to open a called flow.
    void jumpToFlowRequested(const QUuid& flowID);
    // A viewer card's text went to the clipboard (its copy pill was clicked);
    // the screen shows its "copied" toast.
    void viewerTextCopied();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click is a press like any other.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hoverAt(const QPointF& viewPoint);
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The keyboard's way to the menu the right button opens.
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    void setUp();
    void applyPalette();
    void appearanceChanged();

    void pressAt(const QPointF& viewPoint, Qt::KeyboardModifiers modifiers);
    bool pressPreviewCard(const QPointF& worldPoint, bool toggling);
    void dragTo(const QPointF& viewPoint);
    void releaseAt(const QPointF& viewPoint);
    void startConnection(const QUuid& nodeID, const QString& portID);
    void dragConnectionTo(const DraggingConnection& drag, const QPointF& worldPoint);
    void releaseConnection(const DraggingConnection& drag, const QPointF& worldPoint, const QPointF& viewPoint);
    void popUpMenu(const CanvasMenu& menu, const QPointF& viewPoint);

    const NodeTypeRegistry& m_types;
    CanvasPreviews* m_previews = nullptr;
    QGraphicsScene* m_scene = nullptr;
    CanvasGridLayer* m_gridLayer = nullptr;
    ConnectionRasterLayer* m_connectionLayer = nullptr;
    QGraphicsItem* m_previewLayer = nullptr;
    QGraphicsItem* m_nodeLayer = nullptr;
    QGraphicsItem* m_interactionLayer = nullptr;
    QPointer<CanvasViewModel> m_canvasVM;
    QPointer<WorkflowViewModel> m_workflowVM;
    DragConnectionShapeLayer* m_dragConnectionLayer = nullptr;
    RubberBandLayer* m_rubberBandLayer = nullptr;
    bool m_userAdjustedViewport = false;
    bool m_didPreviewFit = false;
    CanvasAppearance* m_appearance = nullptr;
    CanvasPorts m_ports;
    std::unique_ptr<CanvasSceneSync> m_sync;
    std::unique_ptr<CanvasActions> m_actions;
    std::unique_ptr<CanvasHitTest> m_hits;

    InteractionMode m_mode = Idle{};
    QPointF m_mouseDownWorldPoint;
    QPointF m_mouseDownViewPoint;
    QPointer<QMenu> m_shownMenu;
    QList<QMetaObject::Connection> m_cameraConnections;
};
