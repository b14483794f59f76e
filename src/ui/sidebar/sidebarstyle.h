#pragma once

#include "ui/common/coloralpha.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QFrame;
class QPainter;
class QRectF;
class QScrollArea;
class QWidget;

// The few drawing helpers the sidebar columns share: fonts at fixed pixel
// sizes, the platform's label styles taken from the widget's own palette (so
// a switch between light and dark redraws them without a rebuild), symbols
// drawn in a colour, and the dividers and scrolling columns they are built of.
namespace SidebarStyle {

QFont sized(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal);

QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// The desktop's accent colour.
QColor accent(const QPalette& palette);
// The standard blue that marks "running now".
QColor runningBlue();

// The symbol centred in `box`, `size` pixels square, in `color`.
void drawSymbol(QPainter& painter, const QString& symbol, const QColor& color, const QRectF& box, int size);

// `text` on one line in `box`, cut at its end when too long.
void drawElided(QPainter& painter, const QString& text, const QRectF& box, Qt::Alignment alignment);

// A plain line across a column, in the palette's mid tone.
QFrame* divider();

// Sets `content` into `scroll` as a column's scrolling list: as wide as the
// view, with no frame and no horizontal bar, and with neither filling its
// background so the sidebar's shade shows through.
void setScrollingContent(QScrollArea* scroll, QWidget* content);

}  // namespace SidebarStyle
