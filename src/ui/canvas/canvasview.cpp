#include "ui/canvas/canvasview.h"

#include "catalog/nodetyperegistry.h"
#include "ui/canvas/canvasaccessibility.h"
#include "ui/canvas/canvasappearance.h"
#include "ui/canvas/canvasgridlayer.h"
#include "ui/canvas/canvaszoompreview.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/connectionrasterlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QEvent>
#include <QGraphicsScene>
#include <QScrollBar>

namespace {

// A container that draws nothing: its children stack in the order they were
// added, and it stacks among its siblings the same way.
class LayerItem final : public QGraphicsItem {
public:
    LayerItem() { setFlag(ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override { }
};

// The scene is far larger than any flow, so the scroll position can stay at
// zero and the view transform alone carries the camera.
constexpr double kSceneExtent = 1e7;

}  // namespace

CanvasView::CanvasView(const NodeTypeRegistry& types, QWidget* parent)
    : QGraphicsView(parent), m_types(types), m_ports(types)
{
    setUp();
}

CanvasView::~CanvasView()
{
    // The zoom preview watches the viewport; it goes while the view is still
    // whole, so no event of the view's teardown reaches it.
    delete findChild<CanvasZoomPreview*>(QString(), Qt::FindDirectChildrenOnly);
    for (const auto& connection : std::as_const(m_cameraConnections))
        disconnect(connection);
    // The items' sync stops observing the flow while the scene is whole.
    m_actions.reset();
    m_hits.reset();
    m_sync.reset();
}

void CanvasView::setUp()
{
    m_scene = new QGraphicsScene(this);
    m_scene->setSceneRect(-kSceneExtent, -kSceneExtent, 2 * kSceneExtent, 2 * kSceneExtent);
    m_scene->setItemIndexMethod(QGraphicsScene::BspTreeIndex);
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setFrameShape(QFrame::NoFrame);
    setRenderHint(QPainter::Antialiasing);
    setRenderHint(QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlag(QGraphicsView::DontSavePainterState);
    setDragMode(QGraphicsView::NoDrag);
    setFocusPolicy(Qt::StrongFocus);
    // The scene's background (or the grid's opaque tiles over it) covers
    // every pixel the view paints: no fill of the viewport first.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setAcceptDrops(true);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);

    m_gridLayer = new CanvasGridLayer;
    m_scene->addItem(m_gridLayer);
    m_connectionLayer = new ConnectionRasterLayer;
    m_scene->addItem(m_connectionLayer);
    m_previewLayer = new LayerItem;
    m_scene->addItem(m_previewLayer);
    m_nodeLayer = new LayerItem;
    m_scene->addItem(m_nodeLayer);
    m_interactionLayer = new LayerItem;
    m_scene->addItem(m_interactionLayer);
    m_sync = std::make_unique<CanvasSceneSync>(m_types, m_ports, m_nodeLayer, m_connectionLayer);
    connect(m_sync.get(), &CanvasSceneSync::runNodesRefreshed, this, [this] {
        if (m_previews)
            m_previews->refreshPreviews();
    });
    connect(m_sync.get(), &CanvasSceneSync::runNodeMoved, this, [this](const QUuid& nodeID) {
        if (m_previews)
            m_previews->followCallingNode(nodeID);
    });
    m_hits = std::make_unique<CanvasHitTest>(m_types, m_ports, *m_sync, m_nodeLayer);
    m_actions = std::make_unique<CanvasActions>(m_types, *m_sync, *m_hits);

    installCanvasAccessibility();
    new CanvasZoomPreview(*this);
    m_appearance = new CanvasAppearance(*this, this);
    connect(m_appearance, &CanvasAppearance::changed, this, &CanvasView::appearanceChanged);
    applyPalette();
    applyCameraTransform();

    connect(&m_types, &NodeTypeRegistry::definitionsChanged, this, [this] { m_ports.forgetTypes(); });
}

QGraphicsItem* CanvasView::connectionLayer() const
{
    return m_connectionLayer;
}

void CanvasView::setPreviews(CanvasPreviews* previews)
{
    m_previews = previews;
    if (m_actions)
        m_actions->setPreviews(previews);
}

void CanvasView::setModels(CanvasViewModel* canvasVM, WorkflowViewModel* workflowVM)
{
    if (canvasVM != m_canvasVM.data()) {
        for (const auto& connection : std::as_const(m_cameraConnections))
            disconnect(connection);
        m_cameraConnections.clear();
        // Whoever moves the camera (the zoom buttons, a fit, the stored
        // camera, a gesture) moves the picture with it: what shows is what
        // clicks and drops map through.
        if (canvasVM) {
            m_cameraConnections = {
                connect(canvasVM, &CanvasViewModel::offsetChanged, this, &CanvasView::applyCameraTransform),
                connect(canvasVM, &CanvasViewModel::scaleChanged, this, &CanvasView::applyCameraTransform),
            };
        }
    }
    m_canvasVM = canvasVM;
    m_workflowVM = workflowVM;
    m_sync->setModel(workflowVM);
    m_actions->setModels(canvasVM, workflowVM);
    m_hits->setModel(workflowVM);
}

// --- appearance ---------------------------------------------------------

void CanvasView::changeEvent(QEvent* event)
{
    QGraphicsView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        m_appearance->paletteChanged();
}

void CanvasView::applyPalette()
{
    const CanvasPalette& palette = CanvasPalette::current();
    setBackgroundBrush(palette.background);
    m_gridLayer->setBackgroundColor(palette.background);
    m_gridLayer->setDotColors(palette.gridDotMinor, palette.gridDotMajor);
}

void CanvasView::appearanceChanged()
{
    applyPalette();
    // Every card and connection is made again in the new colours.
    m_sync->remakeItems();
    applyCameraTransform();
    m_sync->syncAll();
    m_sync->refreshRunNodePreviews();
}

// --- camera -----------------------------------------------------------------

void CanvasView::applyCameraTransform()
{
    if (!m_canvasVM)
        return;
    const QPointF offset = m_canvasVM->offset();
    const double scale = m_canvasVM->scale();
    setTransform(QTransform(scale, 0, 0, scale, offset.x(), offset.y()));
    // With the scroll position at zero the viewport transform is exactly the
    // camera: p × scale + offset.
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    emit cameraApplied();
}

// The grid lays opaque tiles wherever it draws: a fill under them would be
// painted over at once, a whole view of pixels each frame.
void CanvasView::drawBackground(QPainter* painter, const QRectF& rect)
{
    if (m_gridLayer->coversOpaquely(rect, transform().m11()))
        return;
    QGraphicsView::drawBackground(painter, rect);
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    applyCameraTransform();
}

bool CanvasView::fitCameraToContent()
{
    if (!m_canvasVM || !m_workflowVM)
        return false;
    const QList<WorkflowNodePtr> nodes = m_workflowVM->workflow().nodes().values();
    if (nodes.isEmpty())
        return false;
    const QSizeF size = viewport()->size();
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    m_canvasVM->zoomToFit(nodes, std::nullopt, size);
    return true;
}
