// The two context menus of the canvas: "Node" on a card, "Add Node" on
// empty canvas or at the end of a connection drag without a target. Their
// items are done by the canvas's actions.
#include "ui/canvas/canvasview.h"

#include "ui/canvas/canvasmenuwidget.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QMenu>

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
