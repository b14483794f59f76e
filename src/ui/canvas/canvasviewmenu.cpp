// The two context menus of the canvas: "Node" on a card, "Add Node" on
// empty canvas or at the end of a connection drag without a target.
#include "ui/canvas/canvasview.h"

#include "catalog/nodetyperegistry.h"
#include "ui/common/iconmap.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QMenu>

namespace {

struct CategoryTitle {
    NodeCategory category;
    const char* title;
    const char* symbol;
};

constexpr CategoryTitle kCategories[] = {
    {NodeCategory::Trigger, "Triggers", "bolt.fill"},
    {NodeCategory::Emitter, "Emitters", "antenna.radiowaves.left.and.right"},
    {NodeCategory::Condition, "Conditions", "arrow.triangle.branch"},
    {NodeCategory::Transformer, "Transformers", "wand.and.rays"},
    {NodeCategory::Action, "Actions", "play.fill"},
    {NodeCategory::Ai, "AI", "brain"},
    {NodeCategory::Utility, "Utilities", "wrench.fill"},
};

const CategoryTitle* categoryTitle(NodeCategory category)
{
    for (const CategoryTitle& entry : kCategories) {
        if (entry.category == category)
            return &entry;
    }
    return nullptr;
}

}  // namespace

QStringList CanvasMenu::titles() const
{
    QStringList result;
    for (const CanvasMenuItem& item : items)
        result.append(item.isSeparator ? QStringLiteral("-") : item.title);
    return result;
}

CanvasMenu CanvasView::addNodeMenu(std::optional<PortDirection> direction) const
{
    CanvasMenu menu{QStringLiteral("Add Node"), {}};
    for (const auto& [category, definitions] : m_types.definitionsByCategory()) {
        if (direction && category == NodeCategory::Emitter)
            continue;
        const CategoryTitle* title = categoryTitle(category);
        if (!title)
            continue;
        CanvasMenuItem submenu{QString::fromLatin1(title->title), QString::fromLatin1(title->symbol)};
        for (const NodeTypeDefinition& definition : definitions) {
            if (direction == PortDirection::Outlet && definition.inlets().isEmpty())
                continue;
            if (direction == PortDirection::Inlet && definition.outlets().isEmpty())
                continue;
            CanvasMenuItem item{definition.name, definition.icon, CanvasMenuItem::Action::addNode, definition.id};
            submenu.submenu.append(item);
        }
        if (!submenu.submenu.isEmpty())
            menu.items.append(submenu);
    }
    return menu;
}

CanvasMenu CanvasView::nodeMenu() const
{
    QList<WorkflowNodePtr> selected;
    if (m_canvasVM && m_workflowVM) {
        for (const QUuid& id : m_workflowVM->selectedNodeIDs()) {
            if (const WorkflowNodePtr node = m_workflowVM->workflow().node(id))
                selected.append(node);
        }
    }
    const bool allDisabled = !selected.isEmpty()
        && std::all_of(selected.cbegin(), selected.cend(), [](const WorkflowNodePtr& node) { return node->isDisabled(); });
    const QString verb = allDisabled ? QStringLiteral("Enable") : QStringLiteral("Disable");
    const QString title = selected.size() < 2 ? verb + QStringLiteral(" Node")
                                              : QStringLiteral("%1 %2 Nodes").arg(verb).arg(selected.size());
    CanvasMenu menu{QStringLiteral("Node"), {}};
    menu.items.append({title, {}, CanvasMenuItem::Action::toggleDisable, {}, QStringLiteral("D")});
    CanvasMenuItem separator;
    separator.isSeparator = true;
    menu.items.append(separator);
    menu.items.append({QStringLiteral("Delete"), {}, CanvasMenuItem::Action::deleteSelection, {}, QStringLiteral("Backspace")});
    return menu;
}

std::optional<CanvasMenu> CanvasView::menuForPoint(const QPointF& viewPoint)
{
    if (!m_canvasVM || !m_workflowVM)
        return std::nullopt;
    if (!std::holds_alternative<Idle>(m_mode))
        return std::nullopt;
    const QPointF p = m_canvasVM->viewToWorld(viewPoint);
    if (const auto hit = hitTest(p)) {
        if (!m_workflowVM->selectedNodeIDs().contains(hit->nodeID)) {
            m_workflowVM->setSelectedNodeIDs({hit->nodeID});
            m_workflowVM->setSelectedConnectionIDs({});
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
    Workflow& flow = m_workflowVM->workflow();
    if (!m_pendingConnection) {
        if (!m_contextMenuPoint)
            return;
        const WorkflowNodePtr node = flow.addNode(typeID, snapToGrid(*m_contextMenuPoint));
        m_workflowVM->setSelectedNodeIDs({node->id()});
        m_contextMenuPoint.reset();
        syncNodeLayers();
        return;
    }
    const PendingConnection pending = *m_pendingConnection;
    const WorkflowNodePtr node = flow.addNode(typeID, snapToGrid(pending.worldPoint));
    const auto definition = m_types.definition(typeID);
    if (!definition)
        return;
    if (pending.sourceDirection == PortDirection::Outlet && !definition->inlets().isEmpty())
        flow.addConnection(pending.sourceNodeID, pending.sourcePortID, node->id(), definition->inlets().first().id);
    else if (pending.sourceDirection == PortDirection::Inlet && !definition->outlets().isEmpty())
        flow.addConnection(node->id(), definition->outlets().first().id, pending.sourceNodeID, pending.sourcePortID);
    m_workflowVM->setSelectedNodeIDs({node->id()});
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
    auto* result = new QMenu(menu.title, parent);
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
        QAction* action = result->addAction(item.title);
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
