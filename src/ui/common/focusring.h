#pragma once

class QPainter;
class QPalette;
class QRectF;
class QWidget;

// Keyboard focus on a control the project paints itself: a ring in the
// highlight colour along the inside of its rounded shape, so tabbing through
// the sidebar and the lists shows where the keys go.
void paintFocusRing(QPainter& painter, const QRectF& shape, double radius, const QPalette& palette);
// The same ring on a control filled with the highlight colour itself (a
// selected row), where a ring of that colour would not show: it is drawn in
// the colour of text on the highlight, inside the fill.
void paintFocusRingOnHighlight(QPainter& painter, const QRectF& shape, double radius, const QPalette& palette);

// The ring around the whole widget when it has the focus; nothing otherwise.
void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius);

// Says that `widget` paints its own ring, so the application-wide keyboard
// focus ring (KeyboardFocusRing) leaves it alone.
void markOwnFocusRing(QWidget& widget);
bool paintsOwnFocusRing(const QWidget& widget);
