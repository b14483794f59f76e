#pragma once

#include <QGraphicsEffect>

// Draws a widget, children and all, scaled about its centre: what a card
// under a drag uses to stand out from its neighbours. At a scale of 1 the
// widget is drawn as it is, without an offscreen copy.
class ScaleEffect final : public QGraphicsEffect {
    Q_OBJECT
public:
    using QGraphicsEffect::QGraphicsEffect;

    double scale() const { return m_scale; }
    void setScale(double scale);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double m_scale = 1.0;
};
