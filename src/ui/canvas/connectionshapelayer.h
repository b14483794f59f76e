#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QVariantAnimation>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>

#include <optional>


// The curve from an outlet's centre to an inlet's centre: horizontal
// tangents at both ends, pulled out by half the horizontal distance (at
// least 50 points).
QPainterPath connectionCurve(const QPointF& from, const QPointF& to);
// The 21 points the canvas tests a curve by: t = 0, 0.05, …, 1.
QList<QPointF> connectionCurveSamples(const QPointF& from, const QPointF& to);

// One connection of the flow. Its colour is the source port's; a connection
// through a disabled node is faded; a selected or glowing one is brighter
// and wider; a pulse runs along it when its target starts to receive.
class ConnectionShapeLayer final : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ConnectionShapeLayer(QGraphicsItem* parent = nullptr);
    ~ConnectionShapeLayer() override;

    // Set before the path: the colours depend on it.
    bool passesThroughDisabledNode = false;
    bool isSelected = false;

    void updatePath(const QPointF& from, const QPointF& to, const std::optional<QColor>& color);
    void updateSelectionAppearance();
    void setStreamingActive(bool active);
    bool isStreamingActive() const { return m_isStreamingActive; }
    void playPulse(double duration);

    QPointF from() const { return m_from; }
    QPointF to() const { return m_to; }
    QColor strokeColor() const;
    bool hasPath() const { return m_hasPath; }
    const QPainterPath& path() const { return m_path; }
    QVariantAnimation* pulseAnimation() const { return m_pulse; }
    int pulseCount() const { return m_pulseCount; }

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPointF m_from;
    QPointF m_to;
    QColor m_color;
    bool m_hasPath = false;
    QPainterPath m_path;
    QRectF m_bounds;
    bool m_isStreamingActive = false;
    bool m_paintedSelected = false;
    QPointer<QVariantAnimation> m_pulse;
    double m_pulseProgress = -1;
    int m_pulseCount = 0;
};

// The dashed curve that follows the pointer while a connection is drawn; red
// over a port that would refuse it.
class DragConnectionShapeLayer final : public QGraphicsPathItem {
public:
    explicit DragConnectionShapeLayer(QGraphicsItem* parent = nullptr);
    void updatePath(const QPointF& from, const QPointF& to, bool isValid);
    bool isValid() const { return m_isValid; }

private:
    bool m_isValid = true;
};

// The selection rectangle while it is dragged.
class RubberBandLayer final : public QGraphicsRectItem {
public:
    explicit RubberBandLayer(QGraphicsItem* parent = nullptr);
};
