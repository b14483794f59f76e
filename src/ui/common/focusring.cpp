#include "ui/common/focusring.h"

#include "ui/common/devicepixels.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRectF>
#include <QWidget>

#include <algorithm>

void paintFocusRing(QPainter& painter, const QRectF& shape, double radius, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // On whole device pixels: a ring half way between two is a blurred
    // double line.
    const double width = DevicePixels::penWidth(painter, 2);
    painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), width));
    const double inset = width / 2;
    painter.drawRoundedRect(DevicePixels::strokeInside(painter, shape, width), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
    painter.restore();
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
