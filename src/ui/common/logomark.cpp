#include "ui/common/logomark.h"

#include <QCache>
#include <QHashFunctions>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace LogoMark {

const std::array<Node, 5>& nodes()
{
    static const std::array<Node, 5> table{{
        {{2, 2}, QColor(247, 86, 83), 0},
        {{25, 5}, QColor(53, 198, 139), 2},
        {{48, 4}, QColor(144, 115, 230), 4},
        {{15, 27}, QColor(244, 178, 43), 1},
        {{35, 27}, QColor(45, 173, 237), 3},
    }};
    return table;
}

const std::array<std::pair<int, int>, 4>& links()
{
    static const std::array<std::pair<int, int>, 4> table{{{0, 3}, {1, 3}, {1, 4}, {2, 4}}};
    return table;
}

QColor linkColor()
{
    return QColor(113, 127, 147);
}

double cycleDuration()
{
    static const double duration = [] {
        int largest = 0;
        for (const Node& node : nodes())
            largest = std::max(largest, node.pulseOrder);
        return (largest * stagger + 0.5) * period;
    }();
    return duration;
}

double intensity(double elapsed, int pulseOrder)
{
    const double wave = std::sin(2 * std::numbers::pi * (elapsed / period - stagger * pulseOrder));
    return std::pow(std::max(0.0, wave), 1.5);
}

std::optional<Glow> glowFor(double i)
{
    if (!(i > glowThreshold))
        return std::nullopt;
    return Glow{0.4 * squareSide * i, 2.5 * i + 1.5, 0.6 * i, 0.3 * i};
}

namespace {

QPainterPath roundedSquare(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

QPainterPath linkPath(double scale, const QPointF& origin)
{
    QPainterPath path;
    for (auto [from, to] : links()) {
        path.moveTo(origin + nodes()[from].centre() * scale);
        path.lineTo(origin + nodes()[to].centre() * scale);
    }
    return path;
}

// A glow's image changes only with its intensity, so the intensity is taken
// in this many steps: a running mark then reuses a handful of images per
// node instead of blurring fresh ones every frame.
constexpr int glowSteps = 32;
// The cached glow images, in bytes; a large mark at a high pixel ratio keeps
// its busiest steps and blurs the rest again (a running mark of 24 pixels at
// ratio 2 needs about 1.5 MB for a whole wave).
constexpr qsizetype glowCacheBytes = 16 * 1024 * 1024;

std::atomic<int> blurCount{0};

struct GlowKey {
    QRgb color;
    double scale;
    double dpr;
    int step;
    bool operator==(const GlowKey&) const = default;
};

size_t qHash(const GlowKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.color, key.scale, key.dpr, key.step);
}

// The outset square drawn into a small image and blurred by a few box passes
// (close to a Gaussian). The square sits a whole number of units inside the
// image, so the image is the same wherever the mark is drawn.
QImage blurredGlow(const QRectF& shape, const QRectF& area, const QColor& color, const Glow& glow, double scale,
                   double dpr)
{
    QImage image((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        p.fillPath(roundedSquare(shape, (cornerRadius + glow.outset) * scale), color);
    }
    // Three box blurs of radius r approximate a Gaussian of sigma ≈ r.
    const int radius = std::max(1, int(std::lround(glow.blurRadius * scale * dpr / 2)));
    auto boxBlur = [&](bool horizontal) {
        QImage source = image.copy();
        const int w = image.width(), h = image.height();
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                int a = 0, r = 0, g = 0, b = 0, n = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int sx = horizontal ? x + k : x, sy = horizontal ? y : y + k;
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h) {
                        ++n;
                        continue;
                    }
                    const QRgb px = reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx];
                    a += qAlpha(px), r += qRed(px), g += qGreen(px), b += qBlue(px), ++n;
                }
                out[x] = qRgba(r / n, g / n, b / n, a / n);
            }
        }
    };
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(true);
        boxBlur(false);
    }
    ++blurCount;
    image.setDevicePixelRatio(dpr);
    return image;
}

// A soft glow at the glow's opacity. The blurred image comes from the cache
// when this colour, size, pixel ratio and intensity step were drawn before.
void drawGlow(QPainter& painter, const QRectF& square, const QColor& color, double intensity, const Glow& glow,
              double scale)
{
    const int step = std::max(1, int(std::lround(intensity * glowSteps)));
    const Glow shaped = glowFor(double(step) / glowSteps).value_or(glow);
    const double outset = shaped.outset * scale;
    const double blur = shaped.blurRadius * scale;
    const QRectF shape = square.adjusted(-outset, -outset, outset, outset);
    const double margin = std::ceil(blur * 2 + 2);
    const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const GlowKey key{color.rgba(), scale, dpr, step};

    thread_local QCache<GlowKey, QImage> cache(glowCacheBytes);
    const QImage* image = cache.object(key);
    if (!image) {
        auto* made = new QImage(blurredGlow(shape, area, color, shaped, scale, dpr));
        if (made->isNull()) {
            delete made;
            return;
        }
        const qsizetype bytes = made->sizeInBytes();
        if (!cache.insert(key, made, std::max<qsizetype>(1, bytes)))
            return; // larger than the whole cache: nothing sensible to draw
        image = cache.object(key);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * glow.opacity);
    painter.drawImage(area.topLeft(), *image);
    painter.restore();
}

}  // namespace

int glowBlurCount()
{
    return blurCount.load();
}

void draw(QPainter& painter, const QPointF& origin, double height, std::optional<double> elapsed)
{
    const double s = height / boxHeight;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    QPen linkPen(linkColor(), linkWidth * s, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    linkPen.setMiterLimit(10);
    painter.strokePath(linkPath(s, origin), linkPen);

    for (const Node& node : nodes()) {
        const QRectF square(origin + node.topLeft * s, QSizeF(squareSide, squareSide) * s);
        const QPainterPath shape = roundedSquare(square, cornerRadius * s);
        const std::optional<Glow> glow = elapsed ? glowFor(intensity(*elapsed, node.pulseOrder)) : std::nullopt;
        if (glow)
            drawGlow(painter, square, node.color, intensity(*elapsed, node.pulseOrder), *glow, s);

        painter.fillPath(shape, node.color);

        QLinearGradient gloss(QPointF(square.center().x(), square.top()), QPointF(square.center().x(), square.bottom()));
        gloss.setColorAt(0, QColor(255, 255, 255, int(0.45 * 255)));
        gloss.setColorAt(0.45, QColor(255, 255, 255, int(0.07 * 255)));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillPath(shape, gloss);

        const double inset = 0.45 * s;
        painter.strokePath(roundedSquare(square.adjusted(inset, inset, -inset, -inset),
                                         std::max(0.0, cornerRadius - 0.45) * s),
                           QPen(QColor(255, 255, 255, int(0.2 * 255)), 0.7 * s));

        if (glow)
            painter.fillPath(shape, QColor(255, 255, 255, int(std::lround(glow->flashOpacity * 255))));
    }
    painter.restore();
}

namespace {

void drawFlatWith(QPainter& painter, double scale, const QColor& linkTint, bool coloured)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.strokePath(linkPath(scale, {}), QPen(linkTint, linkWidth * scale, Qt::SolidLine, Qt::RoundCap));
    for (const Node& node : nodes()) {
        const QRectF square(node.topLeft * scale, QSizeF(squareSide, squareSide) * scale);
        painter.fillPath(roundedSquare(square, cornerRadius * scale), coloured ? node.color : linkTint);
    }
    painter.restore();
}

}  // namespace

void drawFlat(QPainter& painter, double scale)
{
    drawFlatWith(painter, scale, Qt::black, false);
}

void drawColoredFlat(QPainter& painter, double scale, const QColor& linkTint)
{
    drawFlatWith(painter, scale, linkTint, true);
}

}  // namespace LogoMark
