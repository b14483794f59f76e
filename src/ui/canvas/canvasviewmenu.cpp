// The two context menus of the canvas: "Node" on a card, "Add Node" on
// empty canvas or at the end of a connection drag without a target.
#include "ui/canvas/canvasview.h"

#include "catalog/nodetyperegistry.h"
#include "ui/canvas/canvasmenuwidget.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QMenu>

CanvasMenu CanvasView::addNodeMenu(std::optional<PortDirection> direction) const
{
    return CanvasCommands::addNodeMenu(m_types, direction);
}

CanvasMenu CanvasView::nodeMenu() const
{
    if (!m_canvasVM || !m_workflowVM)
        return CanvasCommands::nodeMenu(QList<WorkflowNodePtr>{});
    return commands().nodeMenu();
}

std::optional<CanvasMenu> CanvasView::menuForPoint(const QPointF& viewPoint)
{
    if (!m_canvasVM || !m_workflowVM)
        return std::nullopt;
    if (!std::holds_alternative<Idle>(m_mode))
        return std::nullopt;
    const QPointF p = m_canvasVM->viewToWorld(viewPoint);
    if (const auto hit = hitTest(p)) {
        if (m_workflowVM->selection().selectUnlessSelected(hit->nodeID)) {
            syncNodeLayers();
            syncConnectionLayers();
        }
        return nodeMenu();
    }
    if (connectionAt(p, kConnectionTolerance))
        return std::nullopt;
    m_pendingConnection.reset();
    m_contextMenuPoint = p;
    return addNodeMenu(std::nullopt);
}

void CanvasView::menuNodeSelected(const QString& typeID)
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    if (!m_pendingConnection) {
        if (!m_contextMenuPoint)
            return;
        commands().addNodeFromMenu(typeID, *m_contextMenuPoint, std::nullopt);
        m_contextMenuPoint.reset();
        syncNodeLayers();
        return;
    }
    const PendingConnection pending = *m_pendingConnection;
    const CanvasCommands::PortEnd from{pending.sourceNodeID, pending.sourcePortID, pending.sourceDirection};
    if (!commands().addNodeFromMenu(typeID, pending.worldPoint, from))
        return;
    m_pendingConnection.reset();
    syncNodeLayers();
    syncConnectionLayers();
}

void CanvasView::menuToggleDisableSelected()
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    m_workflowVM->toggleDisabledForSelection();
    syncNodeLayers();
    syncConnectionLayers();
}

void CanvasView::popUpMenu(const CanvasMenu& menu, const QPointF& viewPoint)
{
    if (m_shownMenu)
        m_shownMenu->deleteLater();
    QPointer<CanvasView> self(this);
    QMenu* shown = buildCanvasMenu(menu, palette().color(QPalette::Text), [self](const CanvasMenuItem& item) {
        if (!self)
            return;
        switch (item.action) {
        case CanvasMenuItem::Action::addNode: self->menuNodeSelected(item.typeID); break;
        case CanvasMenuItem::Action::toggleDisable: self->menuToggleDisableSelected(); break;
        case CanvasMenuItem::Action::deleteSelection: self->menuDeleteSelected(); break;
        case CanvasMenuItem::Action::none: break;
        }
    }, this);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    m_shownMenu = shown;
    shown->popup(viewport()->mapToGlobal(viewPoint.toPoint()));
}

void CanvasView::showAddNodeMenu(PortDirection direction, const QPointF& viewPoint)
{
    popUpMenu(addNodeMenu(direction), viewPoint);
}
