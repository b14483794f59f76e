#include "ui/canvas/canvasgridlayer.h"

#include "ui/common/canvaspalette.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

CanvasGridLayer::CanvasGridLayer()
    : m_minorDotColor(CanvasPalette::dark().gridDotMinor), m_majorDotColor(CanvasPalette::dark().gridDotMajor)
{
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
}

void CanvasGridLayer::setDotColors(const QColor& minor, const QColor& major)
{
    m_minorDotColor = minor;
    m_majorDotColor = major;
    m_tile = QImage();
    update();
}

void CanvasGridLayer::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    m_tile = QImage();
    update();
}

bool CanvasGridLayer::isMajor(const QPointF& centre)
{
    return std::abs(std::fmod(centre.x(), kMajorPitch)) < 0.5 && std::abs(std::fmod(centre.y(), kMajorPitch)) < 0.5;
}

QList<CanvasGridLayer::Dot> CanvasGridLayer::dotsIn(const QRectF& rect)
{
    QList<Dot> dots;
    const double x0 = std::floor(rect.left() / kPitch) * kPitch;
    const double y0 = std::floor(rect.top() / kPitch) * kPitch;
    for (double x = x0; x <= rect.right(); x += kPitch) {
        for (double y = y0; y <= rect.bottom(); y += kPitch) {
            const QPointF centre(x, y);
            dots.append({centre, isMajor(centre)});
        }
    }
    return dots;
}

const QImage& CanvasGridLayer::tile(double scale, int periods, bool minorDots, qreal devicePixelRatio)
{
    if (!m_tile.isNull() && m_tileScale == scale && m_tilePeriods == periods && m_tileMinorDots == minorDots
        && m_tile.devicePixelRatio() == devicePixelRatio)
        return m_tile;
    const double span = kMajorPitch * periods;
    const int side = int(std::ceil(span * scale * devicePixelRatio)) + 1;
    const bool opaque = m_backgroundColor.isValid() && m_backgroundColor.alpha() == 255;
    m_tile = QImage(side, side, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    m_tile.setDevicePixelRatio(devicePixelRatio);
    m_tile.fill(opaque ? m_backgroundColor : QColor(Qt::transparent));
    QPainter painter(&m_tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(scale, scale);
    painter.translate(kPitch / 2, kPitch / 2);
    for (const Dot& dot : dotsIn(QRectF(0, 0, span - kPitch, span - kPitch))) {
        if (!dot.major && !minorDots)
            continue;
        const double r = dot.major ? kMajorRadius : kMinorRadius;
        painter.setBrush(dot.major ? m_majorDotColor : m_minorDotColor);
        painter.drawEllipse(QRectF(dot.centre.x() - r, dot.centre.y() - r, 2 * r, 2 * r));
    }
    painter.end();
    m_tileScale = scale;
    m_tilePeriods = periods;
    m_tileMinorDots = minorDots;
    return m_tile;
}

namespace {

// Dots closer than this many device pixels apart are not drawn at all.
bool dotsShow(double scale)
{
    return CanvasGridLayer::kPitch * scale * 5 >= 4;
}

}  // namespace

bool CanvasGridLayer::coversOpaquely(const QRectF& rect, double scale) const
{
    return isVisible() && opacity() >= 1 && m_backgroundColor.isValid() && m_backgroundColor.alpha() == 255
        && kFrame.contains(rect) && dotsShow(scale);
}

void CanvasGridLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF exposed = option->exposedRect.intersected(kFrame);
    const QTransform world = painter->worldTransform();
    if (exposed.isEmpty() || world.isRotating() || world.m11() != world.m22() || world.m11() <= 0)
        return;
    // The pattern is drawn in device pixels from a few large tiles of whole
    // periods, each placed at its rounded device position: no transformed
    // fill per pixel, and no drift across the view. Dots smaller than the
    // eye can tell apart are left out, as a tiled layer's coarser levels do.
    const double scale = world.m11();
    const double devicePitch = kPitch * scale;
    if (!dotsShow(scale))
        return;
    const bool minorDots = devicePitch >= 4;
    const int periods = std::max(1, int(std::ceil(256.0 / (kMajorPitch * scale))));
    const double span = kMajorPitch * periods;
    const QImage& image = tile(scale, periods, minorDots, painter->device()->devicePixelRatioF());
    const auto first = [&](double edge) { return int(std::floor((edge + kPitch / 2) / span)); };
    const int left = first(exposed.left()), right = first(exposed.right());
    const int top = first(exposed.top()), bottom = first(exposed.bottom());
    painter->save();
    painter->resetTransform();
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            const QPointF at = world.map(QPointF(column * span - kPitch / 2, row * span - kPitch / 2));
            painter->drawImage(QPointF(std::round(at.x()), std::round(at.y())), image);
        }
    }
    painter->restore();
}
