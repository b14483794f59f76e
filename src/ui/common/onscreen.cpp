#include "ui/common/onscreen.h"

#include <QWidget>

bool widgetShowsOnScreen(const QWidget& widget)
{
    return widget.isVisible() && !widget.visibleRegion().isEmpty();
}
