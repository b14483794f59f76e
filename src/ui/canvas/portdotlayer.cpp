#include "ui/canvas/portdotlayer.h"

#include "ui/canvas/canvaspalette.h"

#include <QBrush>
#include <QPen>

PortDotLayer::PortDotLayer(const PortDefinition& portDefinition, const QPointF& centre, QGraphicsItem* parent)
    : QGraphicsEllipseItem(-kRadius, -kRadius, 2 * kRadius, 2 * kRadius, parent), m_portDefinition(portDefinition)
{
    setAcceptedMouseButtons(Qt::NoButton);
    setPen(QPen(CanvasPalette::current().nodeBackground, 2));
    setBrush(portDefinition.displayColor());
    setPos(centre);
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
