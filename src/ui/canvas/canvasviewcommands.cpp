// Keys and drops on the canvas: what they mean is decided elsewhere
// (canvasKeyAction, CanvasDrop) and done by the canvas's actions.
#include "catalog/nodetypeids.h"
#include "ui/canvas/canvasview.h"

#include "ui/canvas/canvasdrop.h"
#include "ui/canvas/canvaskeys.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>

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

std::optional<QUuid> CanvasView::inputTriggerAt(const QPointF& viewPoint) const
{
    if (!m_canvasVM || !m_workflowVM)
        return std::nullopt;
    const auto hit = m_hits->hitTest(m_canvasVM->viewToWorld(viewPoint));
    const WorkflowNodePtr node = hit ? m_workflowVM->workflow().node(hit->nodeID) : nullptr;
    return node && node->typeID() == NodeTypeID::triggerInput ? std::optional(node->id()) : std::nullopt;
}

bool CanvasView::canAcceptDrop(const QMimeData& data, const QPointF& viewPoint) const
{
    const CanvasDrop drop = CanvasDrop::of(data, m_types);
    return drop.landsOn(drop.kind == CanvasDrop::Kind::file && inputTriggerAt(viewPoint));
}

bool CanvasView::performDrop(const QMimeData& data, const QPointF& viewPoint)
{
    if (!m_canvasVM)
        return false;
    const CanvasDrop drop = CanvasDrop::of(data, m_types);
    const auto target = drop.kind == CanvasDrop::Kind::file ? inputTriggerAt(viewPoint) : std::nullopt;
    return m_actions->drop(drop, m_canvasVM->viewToWorld(viewPoint), target);
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && canAcceptDrop(*event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::dropEvent(QDropEvent* event)
{
    if (event->mimeData() && performDrop(*event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
