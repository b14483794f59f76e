// The canvas's input: presses, drags and releases of the left button, the
// wheel and the pinch, the context menus, keys and drops. Ctrl plays the part
// of Command: it pans from the background and toggles the selection.
#include "ui/canvas/canvasview.h"

#include "catalog/nodetyperegistry.h"
#include "ui/canvas/canvaskeys.h"
#include "ui/canvas/canvasmenuwidget.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QWheelEvent>

void CanvasView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The context menu opens on the right button only: Ctrl with the
        // left button pans and toggles, as Command does.
        if (const auto menu = menuForPoint(event->position()))
            popUpMenu(*menu, event->position());
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QGraphicsView::mousePressEvent(event);
        return;
    }
    pressAt(event->position(), event->modifiers());
    event->accept();
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Handed on, the scene would take it and the press rules (a Ctrl-press
    // toggles) would see only the first click.
    mousePressEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position());
    else if (event->buttons() == Qt::NoButton)
        hoverAt(event->position());
    event->accept();
}

void CanvasView::hoverAt(const QPointF& viewPoint)
{
    // X delivers moves to a window in the background too; the canvas shows
    // hover only in the window the user works in.
    if (!m_canvasVM || !m_workflowVM || !isActiveWindow())
        return;
    const QPointF w = m_canvasVM->viewToWorld(viewPoint);
    const Workflow& flow = m_workflowVM->workflow();
    // Over a viewer card's resize corner: the resize cursor, and the preview
    // hover stays as it was.
    for (const WorkflowNodePtr& node : flow.nodes()) {
        const NodeCardLayer* card = m_sync->nodeCardLayers().value(node->id());
        if (card && m_types.definition(node->typeID())
            && CanvasCommands::overViewerResizeCorner(node->typeID(), w - node->position(), card->frame().size())) {
            viewport()->setCursor(Qt::SizeFDiagCursor);
            return;
        }
    }
    if (m_previews)
        m_previews->hoverPreviews(w, m_hits->cardRects());
    viewport()->setCursor(Qt::ArrowCursor);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        releaseAt(event->position());
    event->accept();
}

void CanvasView::pressAt(const QPointF& viewPoint, Qt::KeyboardModifiers modifiers)
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    setFocus(Qt::MouseFocusReason);
    const bool command = modifiers & Qt::ControlModifier;
    const QPointF p = m_canvasVM->viewToWorld(viewPoint);
    m_mouseDownWorldPoint = p;
    m_mouseDownViewPoint = viewPoint;
    Workflow& flow = m_workflowVM->workflow();

    const std::optional<CanvasHitTest::Hit> hit = m_hits->hitTest(p);
    if (command && !hit && !m_hits->connectionAt(p)) {
        m_mode = Panning{m_canvasVM->offset()};
        viewport()->setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (const auto arrowNode = m_hits->runArrowNodeID(p)) {
        if (const std::optional<QUuid> flowID = m_actions->commands().calledFlowID(*arrowNode))
            emit jumpToFlowRequested(*flowID);
        return;
    }
    if (hit && m_workflowVM->sharedFlowEditTarget())
        m_workflowVM->endSharedFlowEdit();

    if (hit && hit->portDirection == PortDirection::Outlet) {
        startConnection(hit->nodeID, *hit->portID);
        return;
    }
    if (!hit && pressPreviewCard(p, command))
        return;
    if (!hit) {
        const std::optional<QUuid> connection = m_hits->connectionAt(p);
        m_workflowVM->selection().press(connection ? FlowSelection::PointerTarget::connection(*connection)
                                                   : FlowSelection::PointerTarget{},
                                        command);
        if (!connection) {
            if (m_previews)
                m_previews->clearPreviewSelection();
            m_mode = RubberBand{p};
            m_rubberBandLayer = new RubberBandLayer;
            scene()->addItem(m_rubberBandLayer);
        }
        m_sync->syncAll();
        return;
    }

    // A card body or an inlet.
    const QUuid nodeID = hit->nodeID;
    // A plain press that selects a card anew deselects the preview cards; one
    // on an already selected card keeps them, to drag along.
    if (!command && !m_workflowVM->selection().nodeIDs().contains(nodeID) && m_previews)
        m_previews->clearPreviewSelection();
    m_workflowVM->selection().press(FlowSelection::PointerTarget::node(nodeID), command);

    const WorkflowNodePtr node = flow.node(nodeID);
    NodeCardLayer* card = m_sync->nodeCardLayers().value(nodeID);
    const QSizeF size = card ? card->frame().size() : QSizeF();
    const QRectF pill = card ? card->copyPillFrame() : QRectF();
    switch (node ? CanvasCommands::cardPartAt(node->typeID(), p - node->position(), size, pill)
                 : CanvasCommands::CardPart::body) {
    case CanvasCommands::CardPart::viewerClose:
        m_actions->commands().removeViewer(nodeID);
        m_sync->syncAll();
        return;
    case CanvasCommands::CardPart::viewerCopyPill:
        if (const std::optional<QString> text = m_actions->commands().viewerText(nodeID)) {
            QGuiApplication::clipboard()->setText(*text);
            card->flashCopied();
            emit viewerTextCopied();
        }
        return;
    case CanvasCommands::CardPart::resizeCorner:
        m_mode = ResizingNode{nodeID, size};
        viewport()->setCursor(Qt::CrossCursor);
        m_sync->syncAll();
        return;
    case CanvasCommands::CardPart::body: break;
    }
    // A card paused at a breakpoint continues (in the run this editor follows).
    if (m_actions->commands().resumeBreakpoint(nodeID))
        return;
    DraggingNode drag;
    for (const QUuid& id : m_workflowVM->selection().nodeIDs()) {
        if (const WorkflowNodePtr selected = flow.node(id))
            drag.startPositions.insert(id, selected->position());
    }
    if (m_previews)
        drag.previewStarts = m_previews->selectedCardPositions();
    m_mode = drag;
    m_canvasVM->setDraggingNode(true);
    m_sync->syncAll();
}

bool CanvasView::pressPreviewCard(const QPointF& p, bool toggling)
{
    if (!m_previews)
        return false;
    const std::optional<PreviewKey> key = m_previews->previewKey(p, m_hits->cardRects());
    if (!key)
        return false;
    const PreviewCardPress press = PreviewCardPress::of(m_previews->selectedPreviewKeys(), *key, toggling,
                                                        m_previews->isFlowLocked(key->sourceFlowID));
    if (press.clearsFlowSelection)
        m_workflowVM->selection().clear();
    m_previews->setSelectedKeys(press.selectedKeys);
    m_mode = DraggingNode{{}, m_previews->selectedCardPositions()};
    m_canvasVM->setDraggingNode(true);
    if (press.opensInlineEdit) {
        // Loading the called flow and building its model is not the press's
        // business: it follows on the next turn, while the drag goes on.
        QMetaObject::invokeMethod(this, [this, key = *key] {
            if (m_workflowVM)
                m_workflowVM->beginSharedFlowEdit(key.runNodeID, key.sourceFlowID, key.subNodeID);
        }, Qt::QueuedConnection);
    }
    m_sync->syncNodeLayers();
    return true;
}

void CanvasView::dragTo(const QPointF& viewPoint)
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    const QPointF p = m_canvasVM->viewToWorld(viewPoint);
    if (const auto* drag = std::get_if<DraggingNode>(&m_mode)) {
        const QPointF delta = p - m_mouseDownWorldPoint;
        {
            const CanvasSceneSync::MoveBatch batch(*m_sync);
            m_actions->commands().moveSelection(drag->startPositions, delta);
        }
        if (m_previews && !drag->previewStarts.isEmpty()) {
            QHash<PreviewKey, QPointF> points;
            for (auto it = drag->previewStarts.cbegin(); it != drag->previewStarts.cend(); ++it)
                points.insert(it.key(), it.value() + delta);
            m_previews->moveCards(points);
        }
        // Followed live, each moved card and its connections are in place
        // already; a full sync at every pointer move would redo every card.
        if (!m_sync->observesLiveChanges())
            m_sync->syncAll();
    } else if (const auto* band = std::get_if<RubberBand>(&m_mode)) {
        const QRectF r(std::min(band->origin.x(), p.x()), std::min(band->origin.y(), p.y()),
                       std::abs(p.x() - band->origin.x()), std::abs(p.y() - band->origin.y()));
        if (m_rubberBandLayer) {
            m_rubberBandLayer->setPos(r.topLeft());
            m_rubberBandLayer->setRect(0, 0, r.width(), r.height());
        }
        bool coversAny = m_workflowVM->selection().selectCovered(m_hits->nodeIDs(r), m_hits->connectionIDs(r));
        if (m_previews) {
            const QSet<PreviewKey> cards = m_previews->previewKeys(r);
            m_previews->setSelectedKeys(cards);
            coversAny = coversAny || !cards.isEmpty();
        }
        if (coversAny && m_workflowVM->sharedFlowEditTarget())
            m_workflowVM->endSharedFlowEdit();
        m_sync->syncAll();
    } else if (const auto* connection = std::get_if<DraggingConnection>(&m_mode)) {
        dragConnectionTo(*connection, p);
    } else if (const auto* pan = std::get_if<Panning>(&m_mode)) {
        m_canvasVM->setOffset(pan->startOffset + (viewPoint - m_mouseDownViewPoint));
        m_userAdjustedViewport = true;
        applyCameraTransform();
    } else if (const auto* resize = std::get_if<ResizingNode>(&m_mode)) {
        if (!m_workflowVM->workflow().node(resize->nodeID))
            return;
        m_actions->commands().resizeNode(resize->nodeID, resize->startSize, p - m_mouseDownWorldPoint);
        m_sync->syncAll();
    }
}

void CanvasView::releaseAt(const QPointF& viewPoint)
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    const QPointF p = m_canvasVM->viewToWorld(viewPoint);
    const InteractionMode mode = m_mode;
    m_mode = Idle{};
    if (const auto* drag = std::get_if<DraggingNode>(&mode)) {
        m_actions->commands().settleSelection(drag->startPositions);
        // The preview cards' places go into their calling nodes (and the
        // time they were placed, which tells later whether the called flow
        // changed since); a click on a card that did not move it writes none.
        if (m_previews && !m_previews->selectedPreviewKeys().isEmpty()) {
            const QHash<PreviewKey, QPointF> positions = m_previews->selectedCardPositions();
            if (positions != drag->previewStarts)
                m_previews->commitCardPositions(positions, m_workflowVM->workflow());
        }
        m_canvasVM->setDraggingNode(false);
        m_sync->syncAll();
    } else if (std::holds_alternative<RubberBand>(mode)) {
        delete m_rubberBandLayer;
        m_rubberBandLayer = nullptr;
    } else if (const auto* connection = std::get_if<DraggingConnection>(&mode)) {
        releaseConnection(*connection, p, viewPoint);
    } else if (std::holds_alternative<Panning>(mode)) {
        viewport()->unsetCursor();
    } else if (const auto* resize = std::get_if<ResizingNode>(&mode)) {
        viewport()->unsetCursor();
        if (m_actions->commands().settleNodeSize(resize->nodeID, resize->startSize)) {
            m_sync->syncAll();
        }
    }
}

// --- connections -------------------------------------------------------------

void CanvasView::startConnection(const QUuid& nodeID, const QString& portID)
{
    m_mode = DraggingConnection{nodeID, portID, PortDirection::Outlet};
    m_canvasVM->setDraggingConnection(true);
    m_canvasVM->setDragConnectionSourceNodeID(nodeID);
    m_canvasVM->setDragConnectionSourcePortID(portID);
    delete m_dragConnectionLayer;
    m_dragConnectionLayer = new DragConnectionShapeLayer;
    scene()->addItem(m_dragConnectionLayer);
    m_sync->syncAll();
}

void CanvasView::dragConnectionTo(const DraggingConnection& drag, const QPointF& p)
{
    const auto start = m_hits->portPoint(drag.sourceNodeID, drag.sourcePortID, drag.sourceDirection == PortDirection::Outlet);
    if (!start || !m_dragConnectionLayer)
        return;
    bool valid = true;
    const std::optional<CanvasHitTest::Hit> hit = m_hits->hitTest(p);
    if (hit && hit->portDirection && *hit->portDirection != drag.sourceDirection) {
        valid = m_actions->commands().canJoin({drag.sourceNodeID, drag.sourcePortID, drag.sourceDirection},
                                   {hit->nodeID, *hit->portID, *hit->portDirection});
    }
    m_dragConnectionLayer->updatePath(*start, p, valid);
}

void CanvasView::releaseConnection(const DraggingConnection& drag, const QPointF& p, const QPointF& viewPoint)
{
    delete m_dragConnectionLayer;
    m_dragConnectionLayer = nullptr;
    m_canvasVM->setDraggingConnection(false);
    const std::optional<CanvasHitTest::Hit> hit = m_hits->hitTest(p);
    if (hit && hit->portDirection && *hit->portDirection != drag.sourceDirection) {
        // The types are not compared here: a drop on a mismatched inlet is
        // connected though the drag showed it refused, and the run converts
        // or reports. Same node, a repeat and a cycle are refused by the flow.
        m_workflowVM->workflow().addConnection(drag.sourceNodeID, drag.sourcePortID, hit->nodeID, *hit->portID);
        m_sync->syncConnectionLayers();
        return;
    }
    m_actions->anchorMenuAt(
        CanvasActions::PendingConnection{drag.sourceNodeID, drag.sourcePortID, drag.sourceDirection, p});
    popUpMenu(CanvasCommands::addNodeMenu(m_types, drag.sourceDirection), viewPoint);
}

// --- wheel and pinch ------------------------------------------------------------

void CanvasView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (!m_canvasVM)
        return;
    if (m_canvasVM->cameraAnimationInterrupter)
        m_canvasVM->cameraAnimationInterrupter();
    m_userAdjustedViewport = true;
    // Pixel deltas where the device gives them, else the wheel's steps of
    // 120 eighths of a degree as 10 points each.
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 12.0;
    if (event->modifiers() & Qt::ControlModifier) {
        m_canvasVM->zoom(delta.y() * 0.02, event->position());
    } else {
        const QPointF offset = m_canvasVM->offset();
        m_canvasVM->setOffset(QPointF(offset.x() + delta.x(), offset.y()));
        m_canvasVM->setOffset(QPointF(offset.x() + delta.x(), offset.y() + delta.y()));
    }
    applyCameraTransform();
}

bool CanvasView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && m_canvasVM) {
            if (m_canvasVM->cameraAnimationInterrupter)
                m_canvasVM->cameraAnimationInterrupter();
            m_userAdjustedViewport = true;
            m_canvasVM->zoom(gesture->value(), gesture->position());
            applyCameraTransform();
            return true;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

// --- context menus: "Node" on a card, "Add Node" on empty canvas or at the end
// of a connection drag without a target; their items are done by the actions.

std::optional<CanvasMenu> CanvasView::menuForPoint(const QPointF& viewPoint)
{
    if (!m_canvasVM || !m_workflowVM)
        return std::nullopt;
    if (!std::holds_alternative<Idle>(m_mode))
        return std::nullopt;
    const QPointF p = m_canvasVM->viewToWorld(viewPoint);
    if (const auto hit = m_hits->hitTest(p)) {
        if (m_workflowVM->selection().selectUnlessSelected(hit->nodeID))
            m_sync->syncAll();
        return m_actions->nodeMenu();
    }
    if (m_hits->connectionAt(p))
        return std::nullopt;
    m_actions->anchorMenuAt(p);
    return CanvasCommands::addNodeMenu(m_types, std::nullopt);
}

void CanvasView::popUpMenu(const CanvasMenu& menu, const QPointF& viewPoint)
{
    if (m_shownMenu)
        m_shownMenu->deleteLater();
    QPointer<CanvasView> self(this);
    QMenu* shown = buildCanvasMenu(menu, palette().color(QPalette::Text), [self](const CanvasMenuItem& item) {
        if (self)
            self->m_actions->runMenuItem(item);
    }, this);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    m_shownMenu = shown;
    shown->popup(viewport()->mapToGlobal(viewPoint.toPoint()));
}

// --- keys and drops: their meaning is read elsewhere (canvasKeyAction,
// CanvasDrop) and done by the actions.

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    const auto key = canvasKeyAt(event->nativeScanCode(), event->key());
    const auto action = key ? canvasKeyAction(*key, event->modifiers()) : std::nullopt;
    if (action && m_actions->run(*action, viewport()->size(), std::holds_alternative<Idle>(m_mode))) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void CanvasView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() != QContextMenuEvent::Keyboard || !m_canvasVM || !m_workflowVM) {
        QGraphicsView::contextMenuEvent(event);
        return;
    }
    // The selection's menu on its first card, or the canvas's own menu in
    // the middle of the view.
    QPointF at = QRectF(viewport()->rect()).center();
    const auto cards = m_sync->nodeCardLayers();
    for (const QUuid& id : m_workflowVM->selection().nodeIDs()) {
        if (const NodeCardLayer* card = cards.value(id)) {
            at = m_canvasVM->worldToView(card->frame().center());
            break;
        }
    }
    if (const auto menu = menuForPoint(at))
        popUpMenu(*menu, at);
    event->accept();
}

bool CanvasView::event(QEvent* event)
{
    // A window's shortcuts (Copy, Paste, Undo …) would take the keys the
    // focused canvas handles itself; claim those first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const auto position = canvasKeyAt(key->nativeScanCode(), key->key());
        if (position && canvasClaimsKey(*position, key->modifiers()) && m_canvasVM && m_workflowVM) {
            event->accept();
            return true;
        }
    }
    return QGraphicsView::event(event);
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && m_actions->canAcceptDrop(*event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::dropEvent(QDropEvent* event)
{
    if (event->mimeData() && m_actions->performDrop(*event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
