#include "ui/common/roundedfill.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

RoundedFill::RoundedFill(double radius, Look fill, Look outline, QWidget* parent)
    : QWidget(parent), m_radius(radius), m_fill(std::move(fill)), m_outline(std::move(outline))
{
}

void RoundedFill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF box(rect());
    if (m_outline)
        box.adjust(0.5, 0.5, -0.5, -0.5);
    const double radius = m_radius < 0 ? box.height() / 2 : m_radius;
    if (m_outline) {
        painter.setPen(QPen(m_outline(palette()), 1));
        painter.setBrush(m_fill ? m_fill(palette()) : QColor(Qt::transparent));
        painter.drawRoundedRect(box, radius, radius);
        return;
    }
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, m_fill(palette()));
}
