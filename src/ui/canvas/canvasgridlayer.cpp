#include "ui/canvas/canvasgridlayer.h"

#include "ui/canvas/canvaspalette.h"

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
    m_tileResolution = 0;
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

const QImage& CanvasGridLayer::tile(double resolution)
{
    if (m_tileResolution == resolution && !m_tile.isNull())
        return m_tile;
    const int side = int(std::lround(kMajorPitch * resolution));
    m_tile = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    m_tile.fill(Qt::transparent);
    QPainter painter(&m_tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(resolution, resolution);
    // The dots of the period plus the neighbours' halves that reach into it.
    for (const Dot& dot : dotsIn(QRectF(-kPitch, -kPitch, kMajorPitch + 2 * kPitch, kMajorPitch + 2 * kPitch))) {
        const double r = dot.major ? kMajorRadius : kMinorRadius;
        painter.setBrush(dot.major ? m_majorDotColor : m_minorDotColor);
        painter.drawEllipse(QRectF(dot.centre.x() - r, dot.centre.y() - r, 2 * r, 2 * r));
    }
    painter.end();
    m_tileResolution = resolution;
    return m_tile;
}

void CanvasGridLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    const QRectF exposed = option->exposedRect.intersected(kFrame);
    if (exposed.isEmpty())
        return;
    // The pattern repeats every 100 points, so one rendered period tiles the
    // exposed rectangle. Its resolution follows the zoom in powers of two
    // (at least one pixel per point), so dots stay sharp when magnified.
    const double deviceScale = painter->worldTransform().m11() * painter->device()->devicePixelRatioF();
    const double resolution = std::clamp(std::exp2(std::ceil(std::log2(std::max(deviceScale, 1e-3)))), 1.0, 8.0);
    QBrush brush(tile(resolution));
    brush.setTransform(QTransform::fromScale(1 / resolution, 1 / resolution));
    painter->fillRect(exposed, brush);
}
