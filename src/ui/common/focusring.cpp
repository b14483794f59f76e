#include "ui/common/focusring.h"

#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QRectF>
#include <QWidget>

#include <algorithm>

void paintFocusRing(QPainter& painter, const QRectF& shape, double radius, const QPalette& palette)
{
    constexpr double width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Highlight), width));
    const double inset = width / 2;
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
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
