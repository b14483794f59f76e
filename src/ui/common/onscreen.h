#pragma once

class QWidget;

// Whether some of `widget` is on screen now: false while it or an ancestor is
// hidden, while the ancestors' bounds (a scroll area's viewport) clip all of
// it away, and while its window is minimised or not exposed. Scrolling sends
// the widget no event, and minimising leaves it "visible", so a running
// animation asks on each frame and stops when this turns false; the paint
// that comes when it is scrolled back (or its window shown again) starts it
// again.
bool widgetShowsOnScreen(const QWidget& widget);
