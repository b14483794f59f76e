#include "ui/common/widgetrelease.h"

#include <QLayout>
#include <QList>
#include <QWidget>

namespace {

// QLayout::removeWidget looks at its own items only; the widget may sit in a
// layout nested inside the parent's.
bool takeFromLayout(QLayout* layout, QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            delete layout->takeAt(i);
            return true;
        }
        if (QLayout* inner = item->layout(); inner && takeFromLayout(inner, widget))
            return true;
    }
    return false;
}

}  // namespace

void releaseWidget(QWidget* widget)
{
    if (!widget)
        return;
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout())
        takeFromLayout(parent->layout(), widget);
    widget->hide();
    widget->deleteLater();
}

void releaseLayoutWidgets(QLayout* layout)
{
    QList<QWidget*> going;
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            going << widget;
        delete item;
    }
    for (QWidget* widget : std::as_const(going))
        releaseWidget(widget);
}
