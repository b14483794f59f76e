// The two context menus of the canvas: "Node" on a card, "Add Node" on
// empty canvas or at the end of a connection drag without a target.
#include "ui/canvas/canvasview.h"

#include "catalog/nodetyperegistry.h"
#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QMenu>

QStringList CanvasMenu::titles() const
{
    QStringList result;
    for (const CanvasMenuItem& item : items)
        result.append(item.isSeparator ? QStringLiteral("-") : item.title);
    return result;
}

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

QMenu* CanvasView::buildMenu(const CanvasMenu& menu, QWidget* parent)
{
    auto* result = new QMenu(plainMenuText(menu.title), parent);
    const QColor tint = palette().color(QPalette::Text);
    QPointer<CanvasView> self(this);
    for (const CanvasMenuItem& item : menu.items) {
        if (item.isSeparator) {
            result->addSeparator();
            continue;
        }
        if (!item.submenu.isEmpty()) {
            QMenu* sub = buildMenu(CanvasMenu{item.title, item.submenu}, result);
            if (!item.symbol.isEmpty() && !iconResourceForSymbol(item.symbol).isEmpty())
                sub->setIcon(symbolIcon(item.symbol, tint));
            result->addMenu(sub);
            continue;
        }
        QAction* action = result->addAction(plainMenuText(item.title));
        if (!item.symbol.isEmpty() && !iconResourceForSymbol(item.symbol).isEmpty())
            action->setIcon(symbolIcon(item.symbol, tint));
        if (!item.shortcut.isEmpty())
            action->setShortcut(QKeySequence(item.shortcut));
        const CanvasMenuItem copy = item;
        connect(action, &QAction::triggered, this, [self, copy] {
            if (!self)
                return;
            switch (copy.action) {
            case CanvasMenuItem::Action::addNode: self->menuNodeSelected(copy.typeID); break;
            case CanvasMenuItem::Action::toggleDisable: self->menuToggleDisableSelected(); break;
            case CanvasMenuItem::Action::deleteSelection: self->menuDeleteSelected(); break;
            case CanvasMenuItem::Action::none: break;
            }
        });
    }
    return result;
}

void CanvasView::popUpMenu(const CanvasMenu& menu, const QPointF& viewPoint)
{
    if (m_shownMenu)
        m_shownMenu->deleteLater();
    QMenu* shown = buildMenu(menu, this);
    shown->setAttribute(Qt::WA_DeleteOnClose);
    m_shownMenu = shown;
    shown->popup(viewport()->mapToGlobal(viewPoint.toPoint()));
}

void CanvasView::showAddNodeMenu(PortDirection direction, const QPointF& viewPoint)
{
    popUpMenu(addNodeMenu(direction), viewPoint);
}
