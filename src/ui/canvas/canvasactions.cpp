#include "ui/canvas/canvasactions.h"

#include "catalog/nodetypeids.h"
#include "ui/canvas/canvasdrop.h"
#include "ui/canvas/canvashittest.h"
#include "ui/canvas/canvasmenu.h"
#include "ui/canvas/canvaspreviews.h"
#include "ui/canvas/canvasscenesync.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowundomanager.h"
#include "ui/editor/workflowviewmodel.h"

#include <QRectF>

void CanvasActions::setModels(CanvasViewModel* canvasVM, WorkflowViewModel* workflowVM)
{
    m_canvasVM = canvasVM;
    m_workflowVM = workflowVM;
}

// --- keys ------------------------------------------------------------------

bool CanvasActions::run(const CanvasKeyAction& action, const QSizeF& viewportSize, bool idle)
{
    if (!hasModels())
        return false;
    switch (action.command) {
    case CanvasKeyCommand::selectAll: selectAll(); return true;
    case CanvasKeyCommand::duplicate: duplicateSelection(); return true;
    case CanvasKeyCommand::toggleDisabled: return toggleDisabledSelection();
    case CanvasKeyCommand::fitView:
        // The view follows the camera's signals.
        m_canvasVM->zoomToFit(m_workflowVM->workflow().nodes().values(), QRectF(), viewportSize);
        m_sync.syncAll();
        return true;
    case CanvasKeyCommand::undo:
    case CanvasKeyCommand::redo:
        if (action.command == CanvasKeyCommand::redo)
            m_workflowVM->undoManager().redo(m_workflowVM->workflow());
        else
            m_workflowVM->undoManager().undo(m_workflowVM->workflow());
        m_sync.syncAll();
        return true;
    case CanvasKeyCommand::copy: copySelection(); return true;
    case CanvasKeyCommand::paste: pasteNodes(viewportSize); return true;
    case CanvasKeyCommand::resetZoom:
        m_canvasVM->resetZoom();
        m_sync.syncAll();
        return true;
    case CanvasKeyCommand::deleteSelection: {
        const bool shookPreviews = m_previews && m_previews->shakePreviewSelection();
        const bool deleted = deleteSelection();
        return deleted || shookPreviews;
    }
    case CanvasKeyCommand::clearSelection: return clearSelection(idle);
    case CanvasKeyCommand::nudge: nudgeSelection(action.dx, action.dy); return true;
    }
    return false;
}

void CanvasActions::selectAll()
{
    if (!m_workflowVM)
        return;
    commands().selectAll();
    if (m_previews)
        m_previews->clearPreviewSelection();
    m_sync.syncAll();
}

bool CanvasActions::clearSelection(bool idle)
{
    // Only an idle canvas with something selected takes Escape.
    if (!idle || !m_workflowVM || m_workflowVM->selection().isEmpty())
        return false;
    m_workflowVM->selection().clear();
    if (m_previews)
        m_previews->clearPreviewSelection();
    m_sync.syncAll();
    return true;
}

bool CanvasActions::toggleDisabledSelection()
{
    if (!m_workflowVM || !commands().toggleDisabledSelection())
        return false;
    m_sync.syncAll();
    return true;
}

bool CanvasActions::deleteSelection()
{
    if (!m_workflowVM || !commands().deleteSelection())
        return false;
    m_sync.syncAll();
    return true;
}

void CanvasActions::removeSelection()
{
    if (!hasModels())
        return;
    if (m_previews)
        m_previews->shakePreviewSelection();
    commands().removeSelection();
    m_sync.syncAll();
}

void CanvasActions::nudgeSelection(double dx, double dy)
{
    if (!m_workflowVM)
        return;
    commands().nudgeSelection(dx, dy);
    m_sync.syncAll();
}

void CanvasActions::copySelection()
{
    if (hasModels())
        commands().copySelection();
}

void CanvasActions::pasteNodes(const QSizeF& viewportSize)
{
    if (!hasModels())
        return;
    commands().pasteNodes(m_canvasVM->viewToWorld(QRectF(QPointF(), viewportSize).center()));
    m_sync.syncNodeLayers();
}

void CanvasActions::duplicateSelection()
{
    if (!hasModels())
        return;
    commands().duplicateSelection();
    m_sync.syncNodeLayers();
}

// --- context menus -----------------------------------------------------------

void CanvasActions::anchorMenuAt(const QPointF& worldPoint)
{
    m_pendingConnection.reset();
    m_contextMenuPoint = worldPoint;
}

void CanvasActions::anchorMenuAt(const PendingConnection& pending)
{
    m_contextMenuPoint.reset();
    m_pendingConnection = pending;
}

void CanvasActions::runMenuItem(const CanvasMenuItem& item)
{
    switch (item.action) {
    case CanvasMenuItem::Action::addNode: menuNodeSelected(item.typeID); break;
    case CanvasMenuItem::Action::toggleDisable: menuToggleDisableSelected(); break;
    case CanvasMenuItem::Action::deleteSelection: removeSelection(); break;
    case CanvasMenuItem::Action::none: break;
    }
}

CanvasMenu CanvasActions::nodeMenu() const
{
    if (!hasModels())
        return CanvasCommands::nodeMenu(QList<WorkflowNodePtr>{});
    return commands().nodeMenu();
}

void CanvasActions::menuNodeSelected(const QString& typeID)
{
    if (!hasModels())
        return;
    if (!m_pendingConnection) {
        if (!m_contextMenuPoint)
            return;
        commands().addNodeFromMenu(typeID, *m_contextMenuPoint, std::nullopt);
        m_contextMenuPoint.reset();
        m_sync.syncNodeLayers();
        return;
    }
    const PendingConnection pending = *m_pendingConnection;
    const CanvasCommands::PortEnd from{pending.sourceNodeID, pending.sourcePortID, pending.sourceDirection};
    if (!commands().addNodeFromMenu(typeID, pending.worldPoint, from))
        return;
    m_pendingConnection.reset();
    m_sync.syncAll();
}

void CanvasActions::menuToggleDisableSelected()
{
    if (!hasModels())
        return;
    m_workflowVM->toggleDisabledForSelection();
    m_sync.syncAll();
}

// --- drops -------------------------------------------------------------------

std::optional<QUuid> CanvasActions::inputTriggerAt(const QPointF& viewPoint) const
{
    if (!hasModels())
        return std::nullopt;
    const auto hit = m_hits.hitTest(m_canvasVM->viewToWorld(viewPoint));
    const WorkflowNodePtr node = hit ? m_workflowVM->workflow().node(hit->nodeID) : nullptr;
    return node && node->typeID() == NodeTypeID::triggerInput ? std::optional(node->id()) : std::nullopt;
}

bool CanvasActions::canAcceptDrop(const QMimeData& data, const QPointF& viewPoint) const
{
    const CanvasDrop drop = CanvasDrop::of(data, m_types);
    return drop.landsOn(drop.kind == CanvasDrop::Kind::file && inputTriggerAt(viewPoint));
}

bool CanvasActions::performDrop(const QMimeData& data, const QPointF& viewPoint)
{
    if (!hasModels())
        return false;
    const CanvasDrop drop = CanvasDrop::of(data, m_types);
    const std::optional<QUuid> target = drop.kind == CanvasDrop::Kind::file ? inputTriggerAt(viewPoint) : std::nullopt;
    if (!drop.landsOn(target.has_value()))
        return false;
    if (drop.kind == CanvasDrop::Kind::file)
        commands().dropFileOnInput(*target, drop.value);
    else if (!commands().dropNodeType(drop.value, m_canvasVM->viewToWorld(viewPoint)))
        return false;
    m_sync.syncAll();
    return true;
}
