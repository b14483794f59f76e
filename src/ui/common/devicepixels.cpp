#include "ui/common/devicepixels.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace DevicePixels {

namespace {

bool onlyScalesAndMoves(const QTransform& device)
{
    return device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
}

}  // namespace

QRectF snapped(const QPainter& painter, const QRectF& rect)
{
    const QTransform device = painter.deviceTransform();
    if (!onlyScalesAndMoves(device))
        return rect;
    const QRectF pixels = device.mapRect(rect);
    const QRectF whole(QPointF(std::round(pixels.left()), std::round(pixels.top())),
                       QPointF(std::round(pixels.right()), std::round(pixels.bottom())));
    return device.inverted().mapRect(whole);
}

double penWidth(const QPainter& painter, double width)
{
    const QTransform device = painter.deviceTransform();
    if (!onlyScalesAndMoves(device))
        return width;
    const double scale = std::min(device.m11(), device.m22());
    // Half way between two counts of pixels, the thinner: a one-point line
    // at 1.5 is one pixel, not two.
    return std::max(1.0, std::ceil(width * scale - 0.5)) / scale;
}

QRectF strokeInside(const QPainter& painter, const QRectF& shape, double width)
{
    const double inset = width / 2;
    return snapped(painter, shape).adjusted(inset, inset, -inset, -inset);
}

QRectF horizontalRule(const QPainter& painter, const QRectF& rect)
{
    QRectF rule = snapped(painter, QRectF(rect.left(), rect.top(), rect.width(), 1));
    rule.setHeight(penWidth(painter, 1));
    return rule;
}

QRectF placed(const QPainter& painter, const QRectF& rect)
{
    const QTransform device = painter.deviceTransform();
    if (!onlyScalesAndMoves(device))
        return rect;
    const QPointF corner = device.map(rect.topLeft());
    const QPointF whole(std::round(corner.x()), std::round(corner.y()));
    return QRectF(device.inverted().map(whole), rect.size());
}

}  // namespace DevicePixels
