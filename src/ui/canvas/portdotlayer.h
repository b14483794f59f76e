#pragma once

#include "model/portdefinition.h"
#include "ui/canvas/keyedanimations.h"

#include <QBrush>
#include <QGraphicsEllipseItem>

// The dot of one port on a card, centred on the port's point in card
// coordinates. The canvas sets its fill: an inlet shows the colour of the
// outlet that feeds it. An outlet that ended a run in a dead end glows red
// for a moment (its `effects`).
class PortDotLayer final : public QGraphicsEllipseItem {
public:
    static constexpr double kRadius = 6;

    PortDotLayer(const PortDefinition& portDefinition, const QPointF& centre, QGraphicsItem* parent);

    const PortDefinition& portDefinition() const { return m_portDefinition; }
    QColor fillColor() const { return brush().color(); }
    void setFillColor(const QColor& color);
    void setCentre(const QPointF& centre);

    EffectLayer& effects() { return m_effects; }
    const EffectLayer& effects() const { return m_effects; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    PortDefinition m_portDefinition;
    EffectLayer m_effects;
};
