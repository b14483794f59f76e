// Keyboard commands, the node clipboard and drops on the canvas.
#include "catalog/nodetypeids.h"
#include "ui/canvas/canvasview.h"

#include "ui/canvas/canvascommands.h"
#include "ui/canvas/canvaskeys.h"

#include "catalog/nodetyperegistry.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowundomanager.h"
#include "ui/editor/workflowviewmodel.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

// --- keys ------------------------------------------------------------------

bool CanvasView::handleKeyCommand(const QKeyEvent& event)
{
    const auto key = canvasKeyAt(event.nativeScanCode(), event.key());
    return key && handleKey(*key, event.modifiers());
}

bool CanvasView::handleKey(KeyPosition key, Qt::KeyboardModifiers modifiers)
{
    if (!m_canvasVM || !m_workflowVM)
        return false;
    // Ctrl is the command key; Meta stands where Control stands elsewhere.
    const bool command = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool other = modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key) {
    case KeyPosition::A:
        if (!command)
            return false;
        selectAll();
        return true;
    case KeyPosition::D:
        if (command) {
            duplicateSelection();
            return true;
        }
        if (other)
            return false;
        return toggleDisabledSelection();
    case KeyPosition::F:
        if (command)
            return false;
        m_canvasVM->zoomToFit(m_workflowVM->workflow().nodes().values(), QRectF(), viewport()->size());
        applyCameraTransform();
        syncNodeLayers();
        syncConnectionLayers();
        return true;
    case KeyPosition::Z:
        if (!command)
            return false;
        if (shift)
            m_workflowVM->undoManager().redo(m_workflowVM->workflow());
        else
            m_workflowVM->undoManager().undo(m_workflowVM->workflow());
        syncNodeLayers();
        syncConnectionLayers();
        return true;
    case KeyPosition::C:
        if (!command)
            return false;
        copySelection();
        return true;
    case KeyPosition::V:
        if (!command)
            return false;
        pasteNodes();
        return true;
    case KeyPosition::One:
        if (command)
            return false;
        m_canvasVM->resetZoom();
        applyCameraTransform();
        syncNodeLayers();
        syncConnectionLayers();
        return true;
    case KeyPosition::Delete:
    case KeyPosition::ForwardDelete: {
        const bool shookPreviews = m_previews && m_previews->shakePreviewSelection();
        const bool deleted = deleteSelection();
        return deleted || shookPreviews;
    }
    case KeyPosition::Escape:
        return !(modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier))
            && clearSelectionByKey();
    case KeyPosition::Left: nudgeSelection(command ? -20 : -1, 0); return true;
    case KeyPosition::Right: nudgeSelection(command ? 20 : 1, 0); return true;
    case KeyPosition::Down: nudgeSelection(0, command ? 20 : 1); return true;
    case KeyPosition::Up: nudgeSelection(0, command ? -20 : -1); return true;
    }
    return false;
}

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    if (handleKeyCommand(*event)) {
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

void CanvasView::selectAll()
{
    if (!m_workflowVM)
        return;
    commands().selectAll();
    if (m_previews)
        m_previews->clearPreviewSelection();
    syncNodeLayers();
    syncConnectionLayers();
}

bool CanvasView::clearSelectionByKey()
{
    // Only an idle canvas with something selected takes Escape: during a
    // gesture, or with nothing to clear, the key goes on to whatever else
    // may want it.
    if (!std::holds_alternative<Idle>(m_mode) || m_workflowVM->selection().isEmpty())
        return false;
    m_workflowVM->selection().clear();
    if (m_previews)
        m_previews->clearPreviewSelection();
    syncNodeLayers();
    syncConnectionLayers();
    return true;
}

bool CanvasView::toggleDisabledSelection()
{
    if (!commands().toggleDisabledSelection())
        return false;
    syncNodeLayers();
    syncConnectionLayers();
    return true;
}

bool CanvasView::deleteSelection()
{
    if (!commands().deleteSelection())
        return false;
    syncNodeLayers();
    syncConnectionLayers();
    return true;
}

void CanvasView::removeSelection()
{
    commands().removeSelection();
    syncNodeLayers();
    syncConnectionLayers();
}

void CanvasView::nudgeSelection(double dx, double dy)
{
    commands().nudgeSelection(dx, dy);
    syncNodeLayers();
    syncConnectionLayers();
}

// --- node clipboard ---------------------------------------------------------

void CanvasView::copySelection()
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    commands().copySelection();
}

void CanvasView::pasteNodes()
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    commands().pasteNodes(m_canvasVM->viewToWorld(QRectF(viewport()->rect()).center()));
    syncNodeLayers();
}

void CanvasView::duplicateSelection()
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    commands().duplicateSelection();
    syncNodeLayers();
}

// --- drops --------------------------------------------------------------------

std::optional<QUrl> CanvasView::firstDraggedFileURL(const QMimeData& data) const
{
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            return url;
    }
    return std::nullopt;
}

WorkflowNodePtr CanvasView::inputTriggerNode(const QPointF& viewPoint) const
{
    if (!m_canvasVM || !m_workflowVM)
        return nullptr;
    const auto hit = hitTest(m_canvasVM->viewToWorld(viewPoint));
    if (!hit)
        return nullptr;
    const WorkflowNodePtr node = m_workflowVM->workflow().node(hit->nodeID);
    return node && node->typeID() == NodeTypeID::triggerInput ? node : nullptr;
}

bool CanvasView::canAcceptDrop(const QMimeData& data, const QPointF& viewPoint) const
{
    if (firstDraggedFileURL(data))
        return inputTriggerNode(viewPoint) != nullptr;
    if (!data.hasText())
        return false;
    return m_types.definition(data.text()).has_value();
}

bool CanvasView::performDrop(const QMimeData& data, const QPointF& viewPoint)
{
    if (!m_canvasVM || !m_workflowVM)
        return false;
    if (const auto url = firstDraggedFileURL(data)) {
        const WorkflowNodePtr node = inputTriggerNode(viewPoint);
        if (!node)
            return false;
        commands().dropFileOnInput(node->id(), url->toLocalFile());
    } else if (!data.hasText() || !commands().dropNodeType(data.text(), m_canvasVM->viewToWorld(viewPoint))) {
        return false;
    }
    syncNodeLayers();
    syncConnectionLayers();
    return true;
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
