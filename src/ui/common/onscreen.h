#pragma once

class QWidget;

// Whether some of `widget` is on screen now: false while it or an ancestor is
// hidden, and while the ancestors' bounds (a scroll area's viewport) clip all
// of it away. Scrolling sends the widget no event, so a running animation
// asks on each frame and stops when this turns false; the paint that comes
// when it is scrolled back starts it again.
bool widgetShowsOnScreen(const QWidget& widget);
