#include "ui/library/scaleeffect.h"

#include <QPainter>

#include <algorithm>

void ScaleEffect::setScale(double scale)
{
    if (scale == m_scale)
        return;
    m_scale = scale;
    // A larger picture reaches past the widget: the area it repaints grows.
    updateBoundingRect();
    update();
}

QRectF ScaleEffect::boundingRectFor(const QRectF& rect) const
{
    const double grown = std::max(1.0, m_scale);
    const QPointF centre = rect.center();
    const QSizeF size = rect.size() * grown;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void ScaleEffect::draw(QPainter* painter)
{
    if (m_scale == 1.0) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->translate(centre);
    painter->scale(m_scale, m_scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, picture);
    painter->restore();
}
