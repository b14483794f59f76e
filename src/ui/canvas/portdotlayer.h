#pragma once

#include "model/portdefinition.h"

#include <QBrush>
#include <QGraphicsEllipseItem>

// The dot of one port on a card, centred on the port's point in card
// coordinates. The canvas sets its fill: an inlet shows the colour of the
// outlet that feeds it.
class PortDotLayer final : public QGraphicsEllipseItem {
public:
    static constexpr double kRadius = 5;

    PortDotLayer(const PortDefinition& portDefinition, const QPointF& centre, QGraphicsItem* parent);

    const PortDefinition& portDefinition() const { return m_portDefinition; }
    QColor fillColor() const { return brush().color(); }
    void setFillColor(const QColor& color);
    void setCentre(const QPointF& centre);

private:
    PortDefinition m_portDefinition;
};
