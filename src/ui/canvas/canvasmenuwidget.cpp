#include "ui/canvas/canvasmenuwidget.h"

#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"

#include <QMenu>

QStringList CanvasMenu::titles() const
{
    QStringList result;
    for (const CanvasMenuItem& item : items)
        result.append(item.isSeparator ? QStringLiteral("-") : item.title);
    return result;
}

QMenu* buildCanvasMenu(const CanvasMenu& menu, const QColor& tint, const std::function<void(const CanvasMenuItem&)>& chosen,
                       QWidget* parent)
{
    auto* result = new QMenu(plainMenuText(menu.title), parent);
    for (const CanvasMenuItem& item : menu.items) {
        if (item.isSeparator) {
            result->addSeparator();
            continue;
        }
        if (!item.submenu.isEmpty()) {
            QMenu* sub = buildCanvasMenu(CanvasMenu{item.title, item.submenu}, tint, chosen, result);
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
        QObject::connect(action, &QAction::triggered, result, [chosen, item] { chosen(item); });
    }
    return result;
}
