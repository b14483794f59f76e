#include "ui/common/logomark.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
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

// A soft glow: the outset square drawn into a small image, blurred by a few
// box passes (close to a Gaussian), then painted at the glow's opacity.
void drawGlow(QPainter& painter, const QRectF& square, const QColor& color, const Glow& glow, double scale)
{
    const double outset = glow.outset * scale;
    const double blur = glow.blurRadius * scale;
    const QRectF shape = square.adjusted(-outset, -outset, outset, outset);
    const double margin = std::ceil(blur * 2 + 2);
    const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return;
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.translate(-area.topLeft());
        p.fillPath(roundedSquare(shape, (cornerRadius + glow.outset) * scale), color);
    }
    // Three box blurs of radius r approximate a Gaussian of sigma ≈ r.
    const int radius = std::max(1, int(std::lround(blur * dpr / 2)));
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
    image.setDevicePixelRatio(dpr);
    painter.save();
    painter.setOpacity(painter.opacity() * glow.opacity);
    painter.drawImage(area.topLeft(), image);
    painter.restore();
}

}  // namespace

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
            drawGlow(painter, square, node.color, *glow, s);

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
