#include "ui/canvas/portdotlayer.h"

#include <QBrush>
#include <QPainter>
#include <QPen>
#include <QRadialGradient>

namespace {

constexpr double kGlowReach = 14;

} // namespace

PortDotLayer::PortDotLayer(const PortDefinition& portDefinition, const QPointF& centre, QGraphicsItem* parent)
    : QGraphicsEllipseItem(-kRadius, -kRadius, 2 * kRadius, 2 * kRadius, parent)
    , m_portDefinition(portDefinition)
    , m_effects([this] { QGraphicsEllipseItem::update(); })
{
    setAcceptedMouseButtons(Qt::NoButton);
    // Every moving dash ends on a port, so each dash step repaints the dots:
    // kept as pictures, a step copies them instead of rasterizing circles.
    setCacheMode(DeviceCoordinateCache);
    setPen(QPen(QColor::fromRgbF(0.07f, 0.07f, 0.09f), 1));
    setBrush(portDefinition.displayColor());
    setPos(centre);
    m_effects.model.shadowOpacity = 0;
    m_effects.model.shadowRadius = 0;
}

void PortDotLayer::setFillColor(const QColor& color)
{
    if (brush().color() != color)
        setBrush(color);
}

void PortDotLayer::setCentre(const QPointF& centre)
{
    if (pos() != centre)
        setPos(centre);
}

QRectF PortDotLayer::boundingRect() const
{
    return QGraphicsEllipseItem::boundingRect().adjusted(-kGlowReach, -kGlowReach, kGlowReach, kGlowReach);
}

void PortDotLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const double glow = m_effects.presentedShadowOpacity();
    if (glow > 0 && m_effects.model.shadowRadius > 0) {
        const double reach = kRadius + m_effects.model.shadowRadius;
        QRadialGradient gradient(QPointF(0, 0), reach);
        QColor inner = m_effects.model.shadowColor;
        inner.setAlphaF(static_cast<float>(std::clamp(glow, 0.0, 1.0)));
        QColor outer = inner;
        outer.setAlpha(0);
        gradient.setColorAt(kRadius / reach, inner);
        gradient.setColorAt(1, outer);
        painter->setPen(Qt::NoPen);
        painter->setBrush(gradient);
        painter->drawEllipse(QPointF(0, 0), reach, reach);
    }
    painter->setRenderHint(QPainter::Antialiasing);
    QGraphicsEllipseItem::paint(painter, option, widget);
}
