#include "ui/canvas/cardglow.h"

#include <QPaintDevice>
#include <QPainter>
#include <QList>
#include <QPixmapCache>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

// The scale an image for this painter is made at, or none where the painter
// does more than scale and move (or zooms to extremes): then the shape is
// drawn directly. The zoom goes in steps; the device's pixel ratio is taken
// whole, so at a zoom of 1 the image is made at the very pixels it lands on.
std::optional<double> cardRingImageScale(const QPainter& painter)
{
    const QTransform world = painter.worldTransform();
    const double ratio = devicePixelRatio(painter);
    const double worldScale = std::max(world.m11(), world.m22());
    const double deviceScale = worldScale * ratio;
    if (world.type() > QTransform::TxScale || world.m11() <= 0 || world.m22() <= 0 || deviceScale > 8
        || deviceScale < 1.0 / 16)
        return std::nullopt;
    return cardGlowImageScale(worldScale) * ratio;
}

// The image under `key`, made by `paint` (in points, on an image of `size`
// points at `scale`) when the cache does not hold it.
template <typename Paint>
QPixmap cardRingImage(const QString& key, const QSizeF& size, double scale, Paint paint)
{
    QPixmap image;
    if (QPixmapCache::find(key, &image))
        return image;
    QImage rings(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    rings.fill(Qt::transparent);
    {
        // Scaled by the painter, not by the image's pixel ratio: a painter
        // takes a ratio below 1 as 1, which would draw a zoomed-out glow
        // at full size and cut it off at the image's edges.
        QPainter ringPainter(&rings);
        ringPainter.setRenderHint(QPainter::Antialiasing);
        ringPainter.scale(scale, scale);
        paint(ringPainter);
    }
    image = QPixmap::fromImage(std::move(rings));
    ++cardGlowImagesMade;
    QPixmapCache::insert(key, image);
    return image;
}

// Draws `image` (made at `scale`) with its top left at `origin`, leaving out
// its middle: the card covers it, and the shape leaves it clear `edge`
// points in from the image's sides.
void drawCardRingImage(QPainter& painter, const QPixmap& image, const QPointF& origin, double scale, double edge,
                       double opacity)
{
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int width = image.width();
    const int height = image.height();
    const int edgePixels = int(std::floor(edge * scale));
    QList<QRect> pieces;
    if (2 * edgePixels >= width || 2 * edgePixels >= height) {
        pieces << QRect(0, 0, width, height);
    } else {
        pieces << QRect(0, 0, width, edgePixels) << QRect(0, height - edgePixels, width, edgePixels)
               << QRect(0, edgePixels, edgePixels, height - 2 * edgePixels)
               << QRect(width - edgePixels, edgePixels, edgePixels, height - 2 * edgePixels);
    }
    // Qt blends a fill of more than about a hundred spans on its thread
    // pool, whose wake-ups cost far more than so small a blend: the pieces
    // go in bands of a few rows, one span each (the image's own edges are
    // clear, so no antialiasing of its rectangle is wanted).
    painter.setRenderHint(QPainter::Antialiasing, false);
    constexpr int bandRows = 48;
    for (const QRect& piece : pieces) {
        for (int y = piece.top(); y <= piece.bottom(); y += bandRows) {
            const QRect band(piece.left(), y, piece.width(), std::min(bandRows, piece.bottom() + 1 - y));
            const QRectF target(origin + QPointF(band.x(), band.y()) / scale, QSizeF(band.size()) / scale);
            painter.drawPixmap(target, image, QRectF(band));
        }
    }
    painter.restore();
}

}  // namespace

void paintCached(QPainter& painter, const QRectF& rect, const Look& look, double opacity, const QPointF& offset)
{
    if (opacity <= 0.001 || look.radius <= 0)
        return;
    const std::optional<double> scale = cardRingImageScale(painter);
    if (!scale || look.size.isEmpty() || opacity > 1) {
        paintRings(painter, rect, look, opacity, offset);
        return;
    }
    // The card's corner falls on a whole pixel of the image and is drawn on
    // a whole device pixel, so at a zoom of one of the image's steps its
    // pixels are the device's own.
    const double pad = std::ceil(margin(look) * *scale) / *scale;
    const QPixmap image = cardRingImage(cardGlowKey(look, *scale), look.size + QSizeF(2 * pad, 2 * pad), *scale,
                                        [&](QPainter& rings) {
                                            paintRings(rings, QRectF(QPointF(pad, pad), look.size), look, 1.0);
                                        });
    // Drawn at its own scale, the image is put on whole device pixels (by
    // less than half of one); drawn larger or smaller, it is resampled
    // anyway and stays where the card is.
    const QTransform world = painter.worldTransform();
    const double ratio = devicePixelRatio(painter);
    const QPointF corner = rect.topLeft() + offset;
    QPointF shift;
    if (std::abs(world.m11() * ratio - *scale) < 1e-9 && std::abs(world.m22() * ratio - *scale) < 1e-9) {
        const QPointF placed = world.map(corner);
        const QPointF snapped = snappedToDevicePixels(placed, ratio) - placed;
        shift = QPointF(snapped.x() / world.m11(), snapped.y() / world.m22());
    }
    drawCardRingImage(painter, image, corner + shift - QPointF(pad, pad), *scale, pad + look.cornerRadius, opacity);
}

void paintOutline(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color, double width)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    const double inset = width / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
    painter.restore();
}

void paintOutlineCached(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color, double width)
{
    // A thin stroke would blur drawn scaled or between pixels: its image is
    // made at the painter's own scale in device pixels and put on whole
    // device pixels (the card's corner snapped to the nearest), so moving
    // the canvas by a fraction of a pixel draws the same image again.
    const QTransform world = painter.worldTransform();
    if (!drawnAtImageScale(world) || rect.isEmpty()) {
        paintOutline(painter, rect, cornerRadius, color, width);
        return;
    }
    const double ratio = devicePixelRatio(painter);
    const double scaleX = world.m11() * ratio;
    const double scaleY = world.m22() * ratio;
    const QPointF whole = snappedToDevicePixels(world.map(rect.topLeft()), ratio) * ratio;
    // A sixteenth of a point of the outline's width is not seen; its colour
    // is kept opaque and its alpha drawn as opacity, which for one stroke
    // is the same.
    const double steppedWidth = std::max(1.0, std::round(width * 16)) / 16;
    const QColor opaque = QColor::fromRgb(color.rgb());
    const double pad = 1;  // device pixels of antialiasing around the card
    const QString key = QStringLiteral("ferrowisps-card-outline:%1:%2:%3:%4:%5:%6:%7")
                            .arg(rect.width(), 0, 'g', 8)
                            .arg(rect.height(), 0, 'g', 8)
                            .arg(cornerRadius, 0, 'g', 8)
                            .arg(opaque.rgba())
                            .arg(steppedWidth, 0, 'g', 8)
                            .arg(scaleX, 0, 'g', 8)
                            .arg(scaleY, 0, 'g', 8);
    const QSizeF pixels(std::ceil(rect.width() * scaleX + 2 * pad), std::ceil(rect.height() * scaleY + 2 * pad));
    const QPixmap image = cardRingImage(key, pixels, 1.0, [&](QPainter& ring) {
        ring.setTransform(QTransform(scaleX, 0, 0, scaleY, pad, pad));
        paintOutline(ring, QRectF(QPointF(0, 0), rect.size()), cornerRadius, opaque, steppedWidth);
    });
    painter.save();
    painter.setWorldTransform(QTransform());
    const double inside = std::max(cornerRadius, steppedWidth + 1) * std::min(scaleX, scaleY);
    drawCardRingImage(painter, image, (whole - QPointF(pad, pad)) / ratio, ratio, (pad + inside) / ratio,
                      color.alphaF());
    painter.restore();
}

double devicePixelRatio(const QPainter& painter)
{
    // A painter takes a ratio below 1 as 1.
    const QPaintDevice* device = painter.device();
    return device ? std::max(1.0, device->devicePixelRatioF()) : 1.0;
}

QPointF snappedToDevicePixels(const QPointF& point, double ratio)
{
    return QPointF(std::round(point.x() * ratio), std::round(point.y() * ratio)) / ratio;
}

bool drawnAtImageScale(const QTransform& world)
{
    return world.type() <= QTransform::TxScale && world.m11() > 0 && world.m22() > 0 && world.m11() <= 8
           && world.m22() <= 8;
}

int imagesMade()
{
    return cardGlowImagesMade;
}

}  // namespace CardGlow
