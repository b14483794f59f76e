#include "ui/canvas/connectionshapelayer.h"

#include "ui/canvas/connectionrasterlayer.h"
#include "ui/common/canvaspalette.h"
#include "ui/common/coloralpha.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPainterPathStroker>
#include <QPen>
#include <QTimer>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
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

QList<QPointF> connectionCurveSamples(const QPointF& p0, const QPointF& p3, int intervals)
{
    const double c = controlOffset(p0, p3);
    const QPointF p1(p0.x() + c, p0.y());
    const QPointF p2(p3.x() - c, p3.y());
    intervals = std::max(1, intervals);
    QList<QPointF> samples;
    samples.reserve(intervals + 1);
    for (int i = 0; i <= intervals; ++i) {
        const double t = double(i) / intervals;
        const double u = 1 - t;
        samples.append(u * u * u * p0 + 3 * t * u * u * p1 + 3 * t * t * u * p2 + t * t * t * p3);
    }
    return samples;
}

namespace {

const QColor kTeal = rgbUnit(0.3, 0.85, 0.85);
const QColor kBlueGlow = rgbUnit(0.4, 0.7, 1.0);

constexpr double kDashPeriod = 14;  // 6 on, 8 off
constexpr int kMaxDashSteps = 48;

// Who holds the dash clock (with the steps it cuts the period into), and
// whether the dashes may move at all.
struct DashClockHolds {
    QHash<const QObject*, int> holders;
    bool moving = true;
};

DashClockHolds& dashClockHolds()
{
    static DashClockHolds holds;
    return holds;
}

// One clock for the moving dashes of every connection: a dash period each
// 0.8 seconds, without end. A single clock keeps a canvas of hundreds of
// connections from running hundreds of timers; it lives with the
// application. Its value is an animation's, but no animation driver moves
// it: that would wake the application at display rate while a holder shows
// a new picture only a few times a period. A timer moves it instead, just
// past the next step any holder shows.
class DashClock final : public QObject {
public:
    explicit DashClock(QObject* parent) : QObject(parent), m_value(new QVariantAnimation(this))
    {
        m_value->setStartValue(0.0);
        m_value->setEndValue(-kDashPeriod);
        m_value->setDuration(kPeriodMs);
        m_value->setLoopCount(-1);
        m_value->setCurrentTime(0);
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    QVariantAnimation* value() const { return m_value; }
    bool isRunning() const { return m_running; }

    // Runs while the dashes may move and something shown holds the clock;
    // stays where it is otherwise.
    void apply()
    {
        const DashClockHolds& holds = dashClockHolds();
        const bool run = holds.moving && !holds.holders.isEmpty();
        m_running = run;
        if (run)
            schedule();
        else
            m_timer.stop();
    }

private:
    static constexpr int kPeriodMs = 800;

    void tick()
    {
        if (!m_running)
            return;
        m_value->setCurrentTime(int((m_from + m_since.elapsed()) % kPeriodMs));
        // A holder told to let go during that change stopped the clock.
        if (m_running)
            schedule();
    }

    void schedule()
    {
        const int now = m_value->currentTime() % kPeriodMs;
        int wait = kPeriodMs;
        for (const int steps : std::as_const(dashClockHolds().holders)) {
            const int count = std::max(2, steps);
            const int next = (now * count / kPeriodMs + 1) * kPeriodMs / count;
            wait = std::min(wait, std::max(1, next - now + 1));
        }
        // Where the clock was moved by hand meanwhile, it goes on from there.
        m_from = now;
        m_since.start();
        m_timer.start(wait);
    }

    QVariantAnimation* m_value;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_from = 0;
    bool m_running = false;
};

DashClock* dashClock()
{
    static QPointer<DashClock> clock;
    if (!clock && QCoreApplication::instance()) {
        clock = new DashClock(QCoreApplication::instance());
        clock->apply();
    }
    return clock;
}

QVariantAnimation* dashClockInstance()
{
    DashClock* clock = dashClock();
    return clock ? clock->value() : nullptr;
}

}  // namespace

QVariantAnimation* connectionDashClock()
{
    return dashClockInstance();
}

void holdConnectionDashClock(const QObject* holder, bool hold, int steps)
{
    DashClockHolds& holds = dashClockHolds();
    const auto held = holds.holders.constFind(holder);
    if (hold && held != holds.holders.cend() && *held == steps)
        return;
    if (!hold && held == holds.holders.cend())
        return;
    if (hold)
        holds.holders.insert(holder, steps);
    else
        holds.holders.remove(holder);
    if (DashClock* clock = dashClock())
        clock->apply();
}

bool connectionDashClockRunning()
{
    const DashClock* clock = dashClock();
    return clock && clock->isRunning();
}

void setConnectionDashesMoving(bool moving)
{
    dashClockHolds().moving = moving;
    if (DashClock* clock = dashClock())
        clock->apply();
}

bool connectionDashesMoving()
{
    return dashClockHolds().moving;
}

bool connectionItemShowsOnScreen(const QGraphicsItem& item)
{
    if (!item.isVisible() || !item.scene())
        return false;
    const QList<QGraphicsView*> views = item.scene()->views();
    return std::any_of(views.cbegin(), views.cend(), [](const QGraphicsView* view) {
        if (!view->isVisible())
            return false;
        const QWidget* window = view->window();
        const QWindow* handle = window->windowHandle();
        return !window->isMinimized() && handle && handle->isExposed();
    });
}

int connectionDashStep(int steps)
{
    const QVariantAnimation* clock = dashClockInstance();
    if (!clock || steps <= 1)
        return 0;
    // The clock's value runs from 0 to one period back, evenly in time.
    const double fraction = std::clamp(-clock->currentValue().toDouble() / kDashPeriod, 0.0, 1.0);
    return std::min(int(std::floor(fraction * steps + 1e-9)), steps - 1);
}

double connectionDashOffsetAtStep(int step, int steps)
{
    return steps <= 1 ? 0.0 : -kDashPeriod * double(step) / steps / 2;
}

double connectionDashPeriodPixels(const QTransform& toDevice)
{
    return kDashPeriod * std::sqrt(std::abs(toDevice.determinant()));
}

int connectionDashStepsFor(const QTransform& toDevice)
{
    const int perPixel = int(std::ceil(connectionDashPeriodPixels(toDevice) - 1e-6));
    return std::clamp(perPixel, 2, kMaxDashSteps);
}

ConnectionShapeLayer::ConnectionShapeLayer(QGraphicsItem* parent)
    : QGraphicsObject(parent), m_animations([this] { changed(); })
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_glowStroke = withOpacity(kBlueGlow, 0);
    m_glowShadowColor = kBlueGlow;
    m_baseStroke = rgbUnit(0.5, 0.5, 0.5, 0.8);
    m_curveStroke = m_baseStroke;
    m_dashColor = rgbUnit(1, 1, 1, 0.3);
    setFlag(ItemSendsGeometryChanges);
    attachTo(parent);
}

ConnectionShapeLayer::~ConnectionShapeLayer()
{
    disconnect(m_dashClock);
    holdConnectionDashClock(this, false);
    if (m_raster && m_hasPath)
        m_raster->markDirty(mapRectToScene(m_bounds));
}

// Under a shared layer the connection draws nothing itself and tells the
// layer what it covers; elsewhere (a preview's lines) it is an item that
// repaints while it shows whenever the dash clock reaches another of the
// steps it draws: it holds the clock at those steps, as the shared layer
// does, so a still canvas wakes only as often as its dashes change.
void ConnectionShapeLayer::attachTo(QGraphicsItem* parent)
{
    m_raster = dynamic_cast<ConnectionRasterLayer*>(parent);
    setFlag(ItemHasNoContents, m_raster != nullptr);
    disconnect(m_dashClock);
    m_dashClock = {};
    if (m_raster) {
        holdConnectionDashClock(this, false);
        return;
    }
    if (QVariantAnimation* clock = dashClockInstance())
        m_dashClock = connect(clock, &QVariantAnimation::valueChanged, this, [this] { dashTick(); });
}

// Shown nowhere, or outside every view (scrolled away), the line lets the
// clock go: its next paint takes it again. Shown, it repaints once per step
// it reaches.
void ConnectionShapeLayer::dashTick()
{
    const auto inView = [this](const QGraphicsView* view) {
        return view->mapFromScene(sceneBoundingRect()).boundingRect().intersects(view->viewport()->rect());
    };
    const QList<QGraphicsView*> views = scene() ? scene()->views() : QList<QGraphicsView*>();
    if (!connectionItemShowsOnScreen(*this) || std::none_of(views.cbegin(), views.cend(), inView)) {
        holdConnectionDashClock(this, false);
        return;
    }
    const int step = connectionDashStep(m_dashSteps);
    if (!m_hasPath || m_curveHidden || step == m_dashStep)
        return;
    m_dashStep = step;  // asked once, however often the clock moves before the paint
    update();
}

void ConnectionShapeLayer::changed()
{
    if (m_raster) {
        if (m_hasPath)
            m_raster->markDirty(mapRectToScene(m_bounds));
    } else {
        update();
    }
}

QVariant ConnectionShapeLayer::itemChange(GraphicsItemChange change, const QVariant& value)
{
    switch (change) {
    case ItemParentChange:
    case ItemPositionChange:
    case ItemTransformChange:
        changed();  // where it was
        break;
    case ItemParentHasChanged:
        attachTo(parentItem());
        changed();
        break;
    case ItemPositionHasChanged:
    case ItemTransformHasChanged:
    case ItemVisibleHasChanged:
    case ItemOpacityHasChanged:
        changed();
        break;
    default:
        break;
    }
    return QGraphicsObject::itemChange(change, value);
}

ConnectionShapeLayer::Look ConnectionShapeLayer::look() const
{
    return {m_curveStroke, m_dashColor, m_glowStroke, m_glowShadowColor, m_curveWidth, m_glowShadowOpacity};
}

void ConnectionShapeLayer::updatePath(const QPointF& from, const QPointF& to, const std::optional<QColor>& color)
{
    const Look before = look();
    const double dashAlpha = passesThroughDisabledNode ? 0.12 : 0.3;
    if (color) {
        m_baseStroke = withOpacity(*color, passesThroughDisabledNode ? 0.35 : 0.7);
        m_dashColor = withOpacity(*color, dashAlpha);
    } else {
        m_baseStroke = rgbUnit(0.5, 0.5, 0.5, passesThroughDisabledNode ? 0.35 : 0.8);
        m_dashColor = rgbUnit(1, 1, 1, dashAlpha);
    }
    m_curveStroke = m_baseStroke;
    if (!m_hasPath || from != m_from || to != m_to) {
        if (m_hasPath)
            changed();  // where it was
        prepareGeometryChange();
        m_from = from;
        m_to = to;
        m_hasPath = true;
        m_path = connectionCurve(from, to);
        // The curve's own box (Qt's path box is tight), grown for the halo
        // and the pulse's glow.
        m_bounds = m_path.boundingRect().adjusted(-14, -14, 14, 14);
        changed();
    } else if (look() != before) {
        changed();
    }
}

void ConnectionShapeLayer::applyResting()
{
    m_glowStroke = withOpacity(kBlueGlow, 0);
    m_glowShadowOpacity = 0;
    m_curveStroke = m_baseStroke;
    m_curveWidth = 2;
}

void ConnectionShapeLayer::updateSelectionAppearance()
{
    const Look before = look();
    if (isSelected) {
        m_glowStroke = withOpacity(kBlueGlow, 0.5);
        m_glowShadowOpacity = 0.8;
        m_curveStroke = rgbUnit(0.5, 0.8, 1.0, 1.0);
        m_curveWidth = 2.5;
    } else {
        applyResting();
    }
    if (look() != before)
        changed();
}

void ConnectionShapeLayer::setStreamingActive(bool active)
{
    const Look before = look();
    m_isStreamingActive = active;
    if (active) {
        m_curveStroke = withOpacity(kTeal, 0.7);
        m_curveWidth = 2.5;
        m_glowStroke = withOpacity(kTeal, 0.3);
        // The halo keeps teal afterwards, also when selected later.
        m_glowShadowColor = kTeal;
        m_glowShadowOpacity = 0.6;
    } else if (!isSelected) {
        applyResting();
    }
    if (look() != before)
        changed();
}

void ConnectionShapeLayer::playFlowPulse(double duration)
{
    ++m_pulseCount;
    const QColor base = m_baseStroke.isValid() ? m_baseStroke : rgbUnit(0.8, 0.8, 0.8);
    const auto bright = [](double component) { return std::min(component * 1.6, 1.0); };
    m_pulseColor = rgbUnit(bright(base.redF()), bright(base.greenF()), bright(base.blueF()));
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
    brighten->setKeyValueAt(0.5, withOpacity(m_pulseColor, 0.7));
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
                                                  changed();
                                              }});
}

namespace {

QPainterPath partialPath(const QPainterPath& path, double from, double to)
{
    QPainterPath part;
    if (to <= from)
        return part;
    constexpr int steps = 32;
    part.moveTo(path.pointAtPercent(from));
    for (int i = 1; i <= steps; ++i)
        part.lineTo(path.pointAtPercent(from + (to - from) * i / steps));
    return part;
}

// The dashes' outline, as a dashed pen of width 2 with round caps strokes
// them on a device with that transform, but the same on any device: the
// painter's own dasher leaves out dashes beyond the device's edge, and where
// a dash crosses the edge its cut end differs by a few levels, which would
// show as seams between parts of a picture drawn on separate devices.
QPainterPath dashOutline(const QPainterPath& path, double dashOffset, const QTransform& toDevice)
{
    QPainterPathStroker dasher;
    dasher.setWidth(2);
    dasher.setCapStyle(Qt::RoundCap);
    dasher.setJoinStyle(Qt::BevelJoin);
    dasher.setDashPattern({3, 4});  // 6 on, 8 off at a width of 2
    dasher.setDashOffset(dashOffset);
    // The flattening a pen gets under this transform.
    const double scale = std::sqrt(std::max(toDevice.m11() * toDevice.m11() + toDevice.m12() * toDevice.m12(),
                                            toDevice.m21() * toDevice.m21() + toDevice.m22() * toDevice.m22()));
    if (scale <= 0)
        return {};
    dasher.setCurveThreshold(0.25 / scale);
    // The curve flattened as the pen's dasher flattens it (half a device
    // pixel), so that the dasher here meets only lines.
    QPainterPath lines;
    const QTransform toScale = QTransform::fromScale(scale, scale);
    for (const QPolygonF& polygon : path.toSubpathPolygons(toScale)) {
        if (polygon.isEmpty())
            continue;
        lines.moveTo(polygon.first() / scale);
        for (qsizetype i = 1; i < polygon.size(); ++i)
            lines.lineTo(polygon[i] / scale);
    }
    return dasher.createStroke(lines);
}

// The dashes' outline filled in their colour over what the painter drew.
void fillDashOutline(QPainter& painter, const QColor& dash, const QPainterPath& outline)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(dash);
    painter.drawPath(outline);
    painter.setBrush(Qt::NoBrush);
}

}  // namespace

double ConnectionShapeLayer::currentDashOffset()
{
    const QVariantAnimation* clock = dashClockInstance();
    return (clock ? clock->currentValue().toDouble() : 0.0) / 2;
}

ConnectionFrame ConnectionShapeLayer::frame(double dashOffset) const
{
    ConnectionFrame frame;
    frame.from = m_from;
    frame.to = m_to;
    frame.fade = m_animations.value(QStringLiteral("opacity")).value_or(1.0).toDouble();
    if (m_glowShadowOpacity > 0.001)
        frame.haloRing = withOpacity(m_glowShadowColor, m_glowShadowOpacity * 0.18);
    if (m_glowStroke.alpha() > 0)
        frame.glow = m_glowStroke;
    frame.curveHidden = m_curveHidden;
    const auto brightened = m_animations.value(QStringLiteral("strokeColor"));
    frame.curve = m_curveHidden || !brightened ? m_curveStroke : brightened->value<QColor>();
    frame.curveWidth = m_curveWidth;
    frame.dash = m_dashColor;
    frame.dashOffset = dashOffset;
    if (m_curveHidden) {
        if (const auto grown = m_animations.value(QStringLiteral("strokeEnd")))
            frame.grownTo = grown->toDouble();
    }
    if (const auto span = pulseSpan(); span && span->second > span->first) {
        frame.pulse = span;
        frame.pulseColor = m_pulseColor;
    }
    return frame;
}

QPainterPath connectionDashOutline(const ConnectionFrame& frame, const QTransform& toDevice)
{
    return dashOutline(connectionCurve(frame.from, frame.to), frame.dashOffset, toDevice);
}

void drawConnectionDashes(QPainter& painter, const ConnectionFrame& frame, const QPainterPath& outline)
{
    if (frame.curveHidden)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(painter.opacity() * frame.fade);
    fillDashOutline(painter, frame.dash, outline);
}

void drawConnectionFrame(QPainter& painter, const ConnectionFrame& frame, ConnectionParts parts)
{
    if (parts == ConnectionParts::Dashes) {
        if (!frame.curveHidden)
            drawConnectionDashes(painter, frame, connectionDashOutline(frame, painter.deviceTransform()));
        return;
    }
    const QPainterPath path = connectionCurve(frame.from, frame.to);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setOpacity(painter.opacity() * frame.fade);

    // The halo: a blurred shadow of the wide glow stroke, drawn as rings.
    if (frame.haloRing.isValid()) {
        for (int ring = 3; ring >= 1; --ring) {
            painter.setPen(QPen(frame.haloRing, 8 + ring * 4, Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(path);
        }
    }
    if (frame.glow.isValid()) {
        painter.setPen(QPen(frame.glow, 8, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
    }
    if (!frame.curveHidden) {
        painter.setPen(QPen(frame.curve, frame.curveWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(path);
        if (parts == ConnectionParts::All)
            fillDashOutline(painter, frame.dash, dashOutline(path, frame.dashOffset, painter.deviceTransform()));
    } else if (frame.grownTo) {
        painter.setPen(QPen(frame.curve, frame.curveWidth, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(partialPath(path, 0, *frame.grownTo));
    }
    if (frame.pulse) {
        const QPainterPath lit = partialPath(path, frame.pulse->first, frame.pulse->second);
        for (int ring = 3; ring >= 1; --ring) {
            painter.setPen(
                QPen(withOpacity(frame.pulseColor, 0.6 * 0.15), 6 + ring * 5, Qt::SolidLine, Qt::RoundCap));
            painter.drawPath(lit);
        }
        painter.setPen(QPen(withOpacity(frame.pulseColor, 0.2), 6, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(lit);
        painter.setPen(QPen(withOpacity(frame.pulseColor, 0.8), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawPath(lit);
    }
}

void ConnectionShapeLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    m_dashSteps = connectionDashStepsFor(painter->deviceTransform());
    m_dashStep = connectionDashStep(m_dashSteps);
    holdConnectionDashClock(this, true, m_dashSteps);
    if (m_hasPath)
        drawConnectionFrame(*painter, frame(connectionDashOffsetAtStep(m_dashStep, m_dashSteps)));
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
