#include "ui/canvas/connectionshapelayer.h"

#include "ui/common/canvaspalette.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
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

namespace {

QColor rgb(double r, double g, double b, double a = 1)
{
    return QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

const QColor kTeal = rgb(0.3, 0.85, 0.85);
const QColor kBlueGlow = rgb(0.4, 0.7, 1.0);

constexpr double kDashPeriod = 14;  // 6 on, 8 off

// One clock for the moving dashes of every connection: a dash period each
// 0.8 seconds, without end. A single animation keeps a canvas of hundreds of
// connections from running hundreds of timers; it lives with the
// application and starts when the first connection shows.
QVariantAnimation* dashClock()
{
    static QPointer<QVariantAnimation> clock;
    if (!clock && QCoreApplication::instance()) {
        clock = new QVariantAnimation(QCoreApplication::instance());
        clock->setStartValue(0.0);
        clock->setEndValue(-kDashPeriod);
        clock->setDuration(800);
        clock->setLoopCount(-1);
        clock->start();
    }
    return clock;
}

}  // namespace

ConnectionShapeLayer::ConnectionShapeLayer(QGraphicsItem* parent)
    : QGraphicsObject(parent), m_animations([this] { update(); })
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_glowStroke = withAlpha(kBlueGlow, 0);
    m_glowShadowColor = kBlueGlow;
    m_baseStroke = rgb(0.5, 0.5, 0.5, 0.8);
    m_curveStroke = m_baseStroke;
    m_dashColor = rgb(1, 1, 1, 0.3);
    if (QVariantAnimation* clock = dashClock())
        m_dashClock = connect(clock, &QVariantAnimation::valueChanged, this, [this] {
            if (m_hasPath && !m_curveHidden)
                update();
        });
}

ConnectionShapeLayer::~ConnectionShapeLayer()
{
    disconnect(m_dashClock);
}

void ConnectionShapeLayer::updatePath(const QPointF& from, const QPointF& to, const std::optional<QColor>& color)
{
    const double dashAlpha = passesThroughDisabledNode ? 0.12 : 0.3;
    if (color) {
        m_baseStroke = withAlpha(*color, passesThroughDisabledNode ? 0.35 : 0.7);
        m_dashColor = withAlpha(*color, dashAlpha);
    } else {
        m_baseStroke = rgb(0.5, 0.5, 0.5, passesThroughDisabledNode ? 0.35 : 0.8);
        m_dashColor = rgb(1, 1, 1, dashAlpha);
    }
    m_curveStroke = m_baseStroke;
    if (!m_hasPath || from != m_from || to != m_to) {
        prepareGeometryChange();
        m_from = from;
        m_to = to;
        m_hasPath = true;
        m_path = connectionCurve(from, to);
        // The curve's own box (Qt's path box is tight), grown for the halo
        // and the pulse's glow.
        m_bounds = m_path.boundingRect().adjusted(-14, -14, 14, 14);
    }
    update();
}

void ConnectionShapeLayer::applyResting()
{
    m_glowStroke = withAlpha(kBlueGlow, 0);
    m_glowShadowOpacity = 0;
    m_curveStroke = m_baseStroke;
    m_curveWidth = 2;
}

void ConnectionShapeLayer::updateSelectionAppearance()
{
    if (isSelected) {
        m_glowStroke = withAlpha(kBlueGlow, 0.5);
        m_glowShadowOpacity = 0.8;
        m_curveStroke = rgb(0.5, 0.8, 1.0, 1.0);
        m_curveWidth = 2.5;
    } else {
        applyResting();
    }
    update();
}

void ConnectionShapeLayer::setStreamingActive(bool active)
{
    m_isStreamingActive = active;
    if (active) {
        m_curveStroke = withAlpha(kTeal, 0.7);
        m_curveWidth = 2.5;
        m_glowStroke = withAlpha(kTeal, 0.3);
        // The halo keeps teal afterwards, also when selected later.
        m_glowShadowColor = kTeal;
        m_glowShadowOpacity = 0.6;
    } else if (!isSelected) {
        applyResting();
    }
    update();
}

void ConnectionShapeLayer::playFlowPulse(double duration)
{
    ++m_pulseCount;
    const QColor base = m_baseStroke.isValid() ? m_baseStroke : rgb(0.8, 0.8, 0.8);
    const auto bright = [](double component) { return std::min(component * 1.6, 1.0); };
    m_pulseColor = rgb(bright(base.redF()), bright(base.greenF()), bright(base.blueF()));
    m_pulseDuration = duration;
    const double tail = 0.15 * duration;
    // The pulse's clock in seconds; the lit stretch is read from it.
    auto clock = std::make_unique<QVariantAnimation>();
    clock->setStartValue(0.0);
    clock->setEndValue(duration + tail);
    clock->setDuration(int(std::lround((duration + tail) * 1000)));
    // The pulse layers go 50 ms after the tail has arrived.
    m_animations.add(QStringLiteral("flowPulse"), QStringLiteral("pulseTime"), std::move(clock),
                     KeyedAnimations::Options{.lingerSeconds = 0.05});
    auto brighten = std::make_unique<QVariantAnimation>();
    brighten->setKeyValueAt(0, m_curveStroke);
    brighten->setKeyValueAt(0.5, withAlpha(m_pulseColor, 0.7));
    brighten->setKeyValueAt(1, m_curveStroke);
    brighten->setEasingCurve(QEasingCurve::InOutSine);
    brighten->setDuration(int(std::lround(duration * 1000)));
    m_animations.add(QStringLiteral("flowBrighten"), QStringLiteral("strokeColor"), std::move(brighten));
}

std::optional<std::pair<double, double>> ConnectionShapeLayer::pulseSpan() const
{
    const auto time = m_animations.value(QStringLiteral("pulseTime"));
    if (!time || m_pulseDuration <= 0)
        return std::nullopt;
    const double t = time->toDouble();
    const double tail = 0.15 * m_pulseDuration;
    const double head = std::clamp(t / m_pulseDuration, 0.0, 1.0);
    const double end = std::clamp((t - tail) / m_pulseDuration, 0.0, 1.0);
    return std::pair{end, head};
}

void ConnectionShapeLayer::animateGrowth(bool fade, double duration)
{
    if (fade) {
        auto opacity = std::make_unique<QVariantAnimation>();
        opacity->setStartValue(0.0);
        opacity->setEndValue(1.0);
        opacity->setDuration(300);
        opacity->setEasingCurve(QEasingCurve::OutQuad);
        m_animations.add(QStringLiteral("growthFade"), QStringLiteral("opacity"), std::move(opacity));
        return;
    }
    m_curveHidden = true;
    auto grow = std::make_unique<QVariantAnimation>();
    grow->setStartValue(0.0);
    grow->setEndValue(1.0);
    grow->setDuration(int(std::lround(duration * 1000)));
    grow->setEasingCurve(QEasingCurve::InOutSine);
    // Drawn in, the curve shows itself again 20 ms after the growth ends.
    m_animations.add(QStringLiteral("growth"), QStringLiteral("strokeEnd"), std::move(grow),
                     KeyedAnimations::Options{.lingerSeconds = 0.02, .ended = [this] {
                                                  m_curveHidden = false;
                                                  update();
                                              }});
}

QPainterPath ConnectionShapeLayer::partialPath(double from, double to) const
{
    QPainterPath part;
    if (to <= from)
        return part;
    constexpr int steps = 32;
    part.moveTo(m_path.pointAtPercent(from));
    for (int i = 1; i <= steps; ++i)
        part.lineTo(m_path.pointAtPercent(from + (to - from) * i / steps));
    return part;
}

void ConnectionShapeLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_hasPath)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    const double fade = m_animations.value(QStringLiteral("opacity")).value_or(1.0).toDouble();
    painter->setOpacity(painter->opacity() * fade);

    // The halo: a blurred shadow of the wide glow stroke, drawn as rings.
    if (m_glowShadowOpacity > 0.001) {
        for (int ring = 3; ring >= 1; --ring) {
            painter->setPen(QPen(withAlpha(m_glowShadowColor, m_glowShadowOpacity * 0.18), 8 + ring * 4,
                                 Qt::SolidLine, Qt::RoundCap));
            painter->drawPath(m_path);
        }
    }
    if (m_glowStroke.alpha() > 0) {
        painter->setPen(QPen(m_glowStroke, 8, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(m_path);
    }
    if (!m_curveHidden) {
        const auto brightened = m_animations.value(QStringLiteral("strokeColor"));
        const QColor curve = brightened ? brightened->value<QColor>() : m_curveStroke;
        painter->setPen(QPen(curve, m_curveWidth, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(m_path);
        QPen dashes(m_dashColor, 2, Qt::CustomDashLine, Qt::RoundCap);
        dashes.setDashPattern({3, 4});  // 6 on, 8 off at a width of 2
        const QVariantAnimation* clock = dashClock();
        dashes.setDashOffset((clock ? clock->currentValue().toDouble() : 0.0) / 2);
        painter->setPen(dashes);
        painter->drawPath(m_path);
    } else if (const auto grown = m_animations.value(QStringLiteral("strokeEnd"))) {
        painter->setPen(QPen(m_curveStroke, m_curveWidth, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(partialPath(0, grown->toDouble()));
    }
    if (const auto span = pulseSpan(); span && span->second > span->first) {
        const QPainterPath lit = partialPath(span->first, span->second);
        for (int ring = 3; ring >= 1; --ring) {
            painter->setPen(QPen(withAlpha(m_pulseColor, 0.6 * 0.15), 6 + ring * 5, Qt::SolidLine, Qt::RoundCap));
            painter->drawPath(lit);
        }
        painter->setPen(QPen(withAlpha(m_pulseColor, 0.2), 6, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(lit);
        painter->setPen(QPen(withAlpha(m_pulseColor, 0.8), 2, Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(lit);
    }
}

DragConnectionShapeLayer::DragConnectionShapeLayer(QGraphicsItem* parent) : QGraphicsPathItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    QPen pen(CanvasPalette::current().dragConnection, 2);
    pen.setDashPattern({3, 2});  // 6 and 4 points at a width of 2
    pen.setCapStyle(Qt::RoundCap);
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
    // The system accent colour, read once per drag.
    QColor accent = QGuiApplication::palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(0.1f);
    accent.setAlphaF(0.5f);
    QPen pen(accent, 1);
    pen.setDashPattern({4, 2});
    setPen(pen);
    setBrush(fill);
}
