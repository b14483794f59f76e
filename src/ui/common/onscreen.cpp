#include "ui/common/onscreen.h"

#include <QWidget>
#include <QWindow>

bool widgetShowsOnScreen(const QWidget& widget)
{
    if (!widget.isVisible() || widget.visibleRegion().isEmpty())
        return false;
    // A minimised window keeps its widgets visible as far as they know, and
    // so does one the window system no longer shows: drawing there changes
    // no pixel anyone sees.
    const QWidget* top = widget.window();
    if (top->isMinimized())
        return false;
    const QWindow* handle = top->windowHandle();
    return handle && handle->isExposed();
}
