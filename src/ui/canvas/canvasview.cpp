#include "ui/canvas/canvasview.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/runferrowispspec.h"
#include "platform/colorschemeprovider.h"
#include "ui/canvas/canvasaccessibility.h"
#include "ui/canvas/canvasgridlayer.h"
#include "ui/canvas/canvaszoompreview.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/connectionrasterlayer.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/portdotlayer.h"
#include "ui/canvas/runarrowlayer.h"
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
    for (const auto& connection : std::as_const(m_flowConnections))
        disconnect(connection);
    for (const auto& list : std::as_const(m_nodeConnections)) {
        for (const auto& connection : list)
            disconnect(connection);
    }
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

    installCanvasAccessibility();
    new CanvasZoomPreview(*this);
    m_isDark = palette().color(QPalette::Window).lightnessF() < 0.5;
    CanvasPalette::setCurrent(CanvasPalette::forAppearance(m_isDark));
    applyPalette();
    applyCameraTransform();

    connect(&m_types, &NodeTypeRegistry::definitionsChanged, this, [this] { m_ports.forgetTypes(); });
}

QGraphicsItem* CanvasView::connectionLayer() const
{
    return m_connectionLayer;
}

void CanvasView::setModels(CanvasViewModel* canvasVM, WorkflowViewModel* workflowVM)
{
    const bool flowChanged = workflowVM != m_workflowVM.data();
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
    if (flowChanged && m_didArmLiveStatusObservation) {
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
}

// --- appearance ---------------------------------------------------------

void CanvasView::setColorSchemeProvider(ColorSchemeProvider* provider)
{
    if (m_schemeProvider)
        disconnect(m_schemeProvider, nullptr, this, nullptr);
    m_schemeProvider = provider;
    if (provider)
        connect(provider, &ColorSchemeProvider::colorSchemeChanged, this, [this] { appearanceMaybeChanged(); });
    appearanceMaybeChanged();
}

void CanvasView::changeEvent(QEvent* event)
{
    QGraphicsView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_schemeProvider)
        appearanceMaybeChanged();
}

void CanvasView::appearanceMaybeChanged()
{
    const bool dark = m_schemeProvider ? m_schemeProvider->isDark()
                                       : palette().color(QPalette::Window).lightnessF() < 0.5;
    if (dark == m_isDark && CanvasPalette::currentIsDark() == dark)
        return;
    m_isDark = dark;
    appearanceChanged();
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
    CanvasPalette::setCurrent(CanvasPalette::forAppearance(m_isDark));
    applyPalette();
    // Every card and connection is made again in the new colours; run
    // arrows take their colour from the category and stay.
    for (NodeCardLayer* card : std::as_const(m_nodeCardLayers))
        delete card;
    m_nodeCardLayers.clear();
    for (ConnectionShapeLayer* layer : std::as_const(m_connectionShapeLayers))
        delete layer;
    m_connectionShapeLayers.clear();
    applyCameraTransform();
    syncNodeLayers();
    syncConnectionLayers();
    refreshRunNodePreviews();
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

// --- synchronisation --------------------------------------------------------

void CanvasView::syncNodeCard(const WorkflowNode& node, NodeCardLayer* card)
{
    const bool selected = m_workflowVM && m_workflowVM->selectedNodeIDs().contains(node.id());
    card->update(node, selected);
}

void CanvasView::syncNodeLayers()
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
    if (created.size() > 1) {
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

void CanvasView::syncConnection(const QUuid& connectionID)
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
    if (const auto from = portPoint(connection.sourceNodeID, connection.sourcePortID, true)) {
        if (const auto to = portPoint(connection.targetNodeID, connection.targetPortID, false))
            layer->updatePath(*from, *to, color);
    }
    layer->isSelected = m_workflowVM->selectedConnectionIDs().contains(connectionID);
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

void CanvasView::syncConnectionLayers()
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
    for (auto it = connections.cbegin(); it != connections.cend(); ++it)
        syncConnection(it.key());
}

void CanvasView::nodeChanged(const QUuid& nodeID)
{
    if (!m_workflowVM)
        return;
    const WorkflowNodePtr node = m_workflowVM->workflow().node(nodeID);
    NodeCardLayer* card = m_nodeCardLayers.value(nodeID);
    if (!node || !card)
        return;
    const auto before = card->lastVisualState().kind;
    syncNodeCard(*node, card);
    const bool becameIncoming = before != NodeCardLayer::VisualStateKind::incoming
        && card->lastVisualState().kind == NodeCardLayer::VisualStateKind::incoming;
    // Only the connections that touch the node move or recolour; an inlet
    // dot keeps the colour of the outlet that feeds it.
    const Workflow::ConnectionMap& connections = m_workflowVM->workflow().connections();
    for (auto it = connections.cbegin(); it != connections.cend(); ++it) {
        if (it->sourceNodeID != nodeID && it->targetNodeID != nodeID)
            continue;
        syncConnection(it.key());
        if (becameIncoming && it->targetNodeID == nodeID) {
            if (ConnectionShapeLayer* layer = m_connectionShapeLayers.value(it.key()))
                layer->playPulse(0.5);
        }
    }
}

void CanvasView::observeNode(const WorkflowNodePtr& node)
{
    const QUuid id = node->id();
    if (m_nodeConnections.contains(id))
        return;
    WorkflowNode* raw = node.get();
    auto changed = [this, id] { nodeChanged(id); };
    // A sub-flow node's configuration names the flows it calls: a flow
    // picked or dropped in the inspector shows or leaves its preview now.
    const bool callsFlows = node->typeID() == NodeTypeID::actionRunFerrowisp;
    auto configChanged = [this, id, callsFlows] {
        nodeChanged(id);
        if (callsFlows)
            refreshRunNodePreviews();
    };
    m_nodeConnections.insert(id, {
        connect(raw, &WorkflowNode::positionChanged, this, changed),
        connect(raw, &WorkflowNode::configChanged, this, configChanged),
        connect(raw, &WorkflowNode::customNameChanged, this, changed),
        connect(raw, &WorkflowNode::isDisabledChanged, this, changed),
        connect(raw, &WorkflowNode::executionStatusChanged, this, changed),
    });
}

void CanvasView::armLiveStatusObservation()
{
    if (m_didArmLiveStatusObservation || !m_workflowVM)
        return;
    m_didArmLiveStatusObservation = true;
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
            for (auto it = m_nodeCardLayers.cbegin(); it != m_nodeCardLayers.cend(); ++it) {
                if (const WorkflowNodePtr node = m_workflowVM->workflow().node(it.key()))
                    syncNodeCard(*node, it.value());
            }
        }),
    };
    for (const WorkflowNodePtr& node : flow->nodes())
        observeNode(node);
}

void CanvasView::scheduleMembershipSync()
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

void CanvasView::syncRunArrowLayers(const QList<WorkflowNodePtr>& runNodes)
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
        const QRectF frame = card->frame();
        arrow->setFrame(QRectF(frame.right() - RunArrowLayer::kWidth - 12, frame.bottom() - 28, RunArrowLayer::kWidth,
                               RunArrowLayer::kHeight));
    }
}

void CanvasView::refreshRunNodePreviews()
{
    if (!m_workflowVM)
        return;
    QList<WorkflowNodePtr> runNodes;
    for (const WorkflowNodePtr& node : m_workflowVM->workflow().nodes()) {
        if (node->typeID() == NodeTypeID::actionRunFerrowisp)
            runNodes.append(node);
    }
    syncRunArrowLayers(runNodes);
    if (m_previews)
        m_previews->refreshPreviews();
}
