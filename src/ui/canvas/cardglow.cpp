#include "ui/canvas/cardglow.h"

#include <QPainter>
#include <QPixmapCache>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

int cardGlowImagesMade = 0;

int cardGlowRings(double radius)
{
    return std::max(3, int(radius / 2));
}

// Scales are kept in steps of a quarter octave, rounded up: a zoom
// animation reuses an image over several frames, drawn at most a fifth
// smaller than it was made.
double cardGlowImageScale(double scale)
{
    return std::pow(2.0, std::ceil(std::log2(scale) * 4.0 - 1e-9) / 4.0);
}

QString cardGlowKey(const CardGlow::Look& look, double scale)
{
    return QStringLiteral("ferrowisps-card-glow:%1:%2:%3:%4:%5:%6")
        .arg(look.size.width(), 0, 'g', 8)
        .arg(look.size.height(), 0, 'g', 8)
        .arg(look.cornerRadius, 0, 'g', 8)
        .arg(look.color.rgba())
        .arg(look.radius, 0, 'g', 8)
        .arg(scale, 0, 'g', 8);
}

}  // namespace

namespace CardGlow {

void paintRings(QPainter& painter, const QRectF& rect, const Look& look, double opacity, const QPointF& offset)
{
    if (opacity <= 0.001 || look.radius <= 0)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    const int rings = cardGlowRings(look.radius);
    for (int i = rings; i >= 1; --i) {
        const double spread = look.radius * i / rings;
        const double falloff = 1.0 - double(i - 1) / rings;
        QColor ring = look.color;
        ring.setAlphaF(float(std::clamp(opacity * falloff * falloff * 0.35, 0.0, 1.0)));
        painter.setPen(QPen(ring, look.radius / rings + 0.5));
        painter.drawRoundedRect(rect.translated(offset).adjusted(-spread, -spread, spread, spread),
                                look.cornerRadius + spread, look.cornerRadius + spread);
    }
    painter.restore();
}

double margin(const Look& look)
{
    // The outermost ring's centre line, half its pen, a pixel of antialiasing.
    return std::ceil(look.radius + (look.radius / cardGlowRings(look.radius) + 0.5) / 2 + 1);
}

void paintCached(QPainter& painter, const QRectF& rect, const Look& look, double opacity, const QPointF& offset)
{
    if (opacity <= 0.001 || look.radius <= 0)
        return;
    const QTransform device = painter.deviceTransform();
    const double deviceScale = std::max(device.m11(), device.m22());
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0 || deviceScale > 8
        || deviceScale < 1.0 / 16 || look.size.isEmpty() || opacity > 1) {
        paintRings(painter, rect, look, opacity, offset);
        return;
    }
    const double scale = cardGlowImageScale(deviceScale);
    const double reach = margin(look);
    const QString key = cardGlowKey(look, scale);
    QPixmap image;
    if (!QPixmapCache::find(key, &image)) {
        const QSize pixels(int(std::ceil((look.size.width() + 2 * reach) * scale)),
                           int(std::ceil((look.size.height() + 2 * reach) * scale)));
        QImage rings(pixels, QImage::Format_ARGB32_Premultiplied);
        rings.fill(Qt::transparent);
        rings.setDevicePixelRatio(scale);
        {
            QPainter ringPainter(&rings);
            ringPainter.setRenderHint(QPainter::Antialiasing);
            paintRings(ringPainter, QRectF(QPointF(reach, reach), look.size), look, 1.0);
        }
        // Drawn below by pixel rectangles, whatever the scale.
        rings.setDevicePixelRatio(1);
        image = QPixmap::fromImage(std::move(rings));
        ++cardGlowImagesMade;
        QPixmapCache::insert(key, image);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * std::min(opacity, 1.0));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF origin = rect.topLeft() + offset - QPointF(reach, reach);
    painter.drawPixmap(QRectF(origin, QSizeF(image.width() / scale, image.height() / scale)), image,
                       QRectF(QPointF(0, 0), QSizeF(image.size())));
    painter.restore();
}

int imagesMade()
{
    return cardGlowImagesMade;
}

}  // namespace CardGlow
