#pragma once

#include "ui/common/coloralpha.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QPainter;
class QRectF;

// The few drawing helpers the sidebar columns share: fonts at fixed pixel
// sizes, the platform's label styles taken from the widget's own palette (so
// a switch between light and dark redraws them without a rebuild) and
// symbols drawn in a colour.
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

}  // namespace SidebarStyle
