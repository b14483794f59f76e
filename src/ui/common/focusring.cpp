#include "ui/common/focusring.h"

#include "ui/common/devicepixels.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRectF>
#include <QColor>
#include <QWidget>

#include <algorithm>

namespace {

void paintRing(QPainter& painter, const QRectF& shape, double radius, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // On whole device pixels: a ring half way between two is a blurred
    // double line.
    const double width = DevicePixels::penWidth(painter, 2);
    painter.setPen(QPen(color, width));
    const double inset = width / 2;
    painter.drawRoundedRect(DevicePixels::strokeInside(painter, shape, width), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
    painter.restore();
}

}  // namespace

void paintFocusRing(QPainter& painter, const QRectF& shape, double radius, const QPalette& palette)
{
    paintRing(painter, shape, radius, palette.color(QPalette::Active, QPalette::Highlight));
}

void paintFocusRingOnHighlight(QPainter& painter, const QRectF& shape, double radius, const QPalette& palette)
{
    // One point in from the edge, so the fill frames it on both sides.
    paintRing(painter, shape.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1),
              palette.color(QPalette::Active, QPalette::HighlightedText));
}

void markOwnFocusRing(QWidget& widget)
{
    widget.setProperty("ferrowispsOwnFocusRing", true);
}

bool paintsOwnFocusRing(const QWidget& widget)
{
    return widget.property("ferrowispsOwnFocusRing").toBool();
}

void paintFocusRingIfFocused(QPainter& painter, const QWidget& widget, double radius)
{
    if (widget.hasFocus())
        paintFocusRing(painter, QRectF(widget.rect()), radius, widget.palette());
}
