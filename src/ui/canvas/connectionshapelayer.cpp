#include "ui/canvas/connectionshapelayer.h"

#include "ui/canvas/canvaspalette.h"

#include <QPainter>
#include <QPen>
#include <QVariantAnimation>

#include <cmath>

namespace {

constexpr double kMargin = 10;

double controlOffset(const QPointF& from, const QPointF& to)
{
    return std::max(std::abs(to.x() - from.x()) * 0.5, 50.0);
}

}  // namespace

QPainterPath connectionCurve(const QPointF& from, const QPointF& to)
{
    const double c = controlOffset(from, to);
    QPainterPath path(from);
    path.cubicTo(QPointF(from.x() + c, from.y()), QPointF(to.x() - c, to.y()), to);
    return path;
}

QList<QPointF> connectionCurveSamples(const QPointF& p0, const QPointF& p3)
{
    const double c = controlOffset(p0, p3);
    const QPointF p1(p0.x() + c, p0.y());
    const QPointF p2(p3.x() - c, p3.y());
    QList<QPointF> samples;
    samples.reserve(21);
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        const double u = 1 - t;
        samples.append(u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3);
    }
    return samples;
}

ConnectionShapeLayer::ConnectionShapeLayer(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

ConnectionShapeLayer::~ConnectionShapeLayer()
{
    delete m_pulse.data();
}

QColor ConnectionShapeLayer::strokeColor() const
{
    QColor color = m_color.isValid() ? m_color : QColor(142, 142, 147);
    if (passesThroughDisabledNode)
        color.setAlphaF(0.3f);
    return color;
}

void ConnectionShapeLayer::updatePath(const QPointF& from, const QPointF& to, const std::optional<QColor>& color)
{
    const QColor newColor = color.value_or(QColor());
    if (m_hasPath && from == m_from && to == m_to && newColor == m_color)
        return;
    prepareGeometryChange();
    m_from = from;
    m_to = to;
    m_color = newColor;
    m_hasPath = true;
    m_path = connectionCurve(from, to);
    m_bounds = m_path.boundingRect().adjusted(-kMargin, -kMargin, kMargin, kMargin);
    update();
}

void ConnectionShapeLayer::updateSelectionAppearance()
{
    if (m_paintedSelected == isSelected)
        return;
    m_paintedSelected = isSelected;
    update();
}

void ConnectionShapeLayer::setStreamingActive(bool active)
{
    if (m_isStreamingActive == active)
        return;
    m_isStreamingActive = active;
    update();
}

void ConnectionShapeLayer::playPulse(double duration)
{
    if (m_pulse) {
        m_pulse->stop();
        delete m_pulse.data();
    }
    ++m_pulseCount;
    auto* pulse = new QVariantAnimation;
    pulse->setDuration(int(std::lround(duration * 1000)));
    pulse->setStartValue(0.0);
    pulse->setEndValue(1.0);
    QPointer<ConnectionShapeLayer> self(this);
    connect(pulse, &QVariantAnimation::valueChanged, this, [self](const QVariant& value) {
        if (!self)
            return;
        self->m_pulseProgress = value.toDouble();
        self->update();
    });
    connect(pulse, &QVariantAnimation::finished, this, [self] {
        if (!self)
            return;
        self->m_pulseProgress = -1;
        self->update();
    });
    m_pulse = pulse;
    pulse->start();
}

void ConnectionShapeLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_hasPath)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const QColor color = strokeColor();
    if (m_isStreamingActive || m_paintedSelected) {
        QColor glow = color;
        glow.setAlphaF(float(color.alphaF() * (m_isStreamingActive ? 0.35 : 0.25)));
        painter->setPen(QPen(glow, m_isStreamingActive ? 9 : 7, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(m_path);
    }
    painter->setPen(QPen(color, m_paintedSelected ? 3 : 2, Qt::SolidLine, Qt::RoundCap));
    painter->drawPath(m_path);
    if (m_pulseProgress >= 0) {
        // A short bright trace around the pulse's point on the curve.
        const double t0 = std::max(0.0, m_pulseProgress - 0.12);
        QPainterPath trace(m_path.pointAtPercent(t0));
        for (int i = 1; i <= 8; ++i)
            trace.lineTo(m_path.pointAtPercent(std::min(1.0, t0 + (m_pulseProgress - t0) * i / 8.0)));
        painter->setPen(QPen(QColor(255, 255, 255, 230), 3.5, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(trace);
    }
}

DragConnectionShapeLayer::DragConnectionShapeLayer(QGraphicsItem* parent) : QGraphicsPathItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    QPen pen(CanvasPalette::current().dragConnection, 2);
    pen.setDashPattern({3, 2});  // 6 and 4 points at a width of 2
    setPen(pen);
    setBrush(Qt::NoBrush);
}

void DragConnectionShapeLayer::updatePath(const QPointF& from, const QPointF& to, bool isValid)
{
    m_isValid = isValid;
    QPen p = pen();
    p.setColor(isValid ? CanvasPalette::current().dragConnection : QColor::fromRgbF(1.0f, 0.3f, 0.3f, 0.7f));
    setPen(p);
    setPath(connectionCurve(from, to));
}

RubberBandLayer::RubberBandLayer(QGraphicsItem* parent) : QGraphicsRectItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    QColor accent = CanvasPalette::current().chartAccent;
    QColor fill = accent;
    fill.setAlphaF(0.1f);
    accent.setAlphaF(0.6f);
    setPen(QPen(accent, 1));
    setBrush(fill);
}
