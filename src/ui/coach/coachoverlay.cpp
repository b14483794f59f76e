#include "ui/coach/coachoverlay.h"

#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/coach/coachwindow.h"
#include "ui/common/coachanchor.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/springcurve.h"
#include "ui/common/themecolor.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QRectF lerp(const QRectF& from, const QRectF& to, double t)
{
    return QRectF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t,
                  from.width() + (to.width() - from.width()) * t, from.height() + (to.height() - from.height()) * t);
}

// Room around the ring for its breathing and its stroke: the stroke lies
// inside the edge, so at most the ring scaled by 1.06 about its centre, and a
// pixel of antialiasing beyond.
QRectF ringPaintBounds(const QRectF& ring)
{
    const double dx = std::min(ring.width() * 0.03, CoachPulseRing::kMaxGrowth) + 2;
    const double dy = std::min(ring.height() * 0.03, CoachPulseRing::kMaxGrowth) + 2;
    return ring.adjusted(-dx, -dy, dx, dy);
}

// `ring` drawn in from any side where its breathing would pass the edge of
// `room` (the window, or the panel that shows the element): a ring around a
// whole panel stays whole, and never runs over the panel beside it.
QRectF ringInside(const QRectF& ring, const QRectF& room)
{
    const QRectF reach = ringPaintBounds(ring);
    const QRectF fitted = ring.adjusted(std::max(0.0, room.left() - reach.left()), std::max(0.0, room.top() - reach.top()),
                                        -std::max(0.0, reach.right() - room.right()),
                                        -std::max(0.0, reach.bottom() - room.bottom()));
    return fitted.isValid() ? fitted : ring;
}

// The pixels the ring can touch: its breathing room less the inside its
// stroke never reaches (the ring only grows from its rest size, and the
// rounded corners come in by less than their radius). A breath repaints this
// band only, not everything the ring surrounds (an inspector full of widgets
// under the translucent layer, sixty times a second).
QRegion ringPaintRegion(const QRectF& ring)
{
    const QRect outer = ringPaintBounds(ring).toAlignedRect();
    constexpr double inset = CoachPulseRing::kLineWidth + CoachPulseRing::kCornerRadius + 2;
    const QRectF inner = ring.adjusted(inset, inset, -inset, -inset);
    if (inner.width() <= 0 || inner.height() <= 0)
        return outer;
    const QRect innerPixels(QPoint(int(std::ceil(inner.left())), int(std::ceil(inner.top()))),
                            QPoint(int(std::floor(inner.right())) - 1, int(std::floor(inner.bottom())) - 1));
    return QRegion(outer) - QRegion(innerPixels);
}

}  // namespace

// --- pulse ring ---

CoachPulseRing::Look CoachPulseRing::look(double seconds, bool reduceMotion)
{
    if (reduceMotion || seconds <= 0)
        return {0.85, 1.0};
    // Ease-in-out back and forth: 0 → 1 over one half period, then back.
    const double cycle = std::fmod(seconds, 2 * kHalfPeriod) / kHalfPeriod;
    const double linear = cycle <= 1 ? cycle : 2 - cycle;
    const double eased = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(linear);
    return {0.85 + (0.45 - 0.85) * eased, 1.0 + 0.06 * eased};
}

void CoachPulseRing::paint(QPainter& painter, const QRectF& rect, Look look)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF center = rect.center();
    const double grow = look.scale - 1;
    painter.translate(center);
    painter.scale(1 + std::min(grow, 2 * kMaxGrowth / std::max(1.0, rect.width())),
                  1 + std::min(grow, 2 * kMaxGrowth / std::max(1.0, rect.height())));
    painter.translate(-center);
    painter.setOpacity(painter.opacity() * look.opacity);
    // Along the inside of the edge: the stroke's centre line is half its
    // width in.
    const QRectF inner = rect.adjusted(kLineWidth / 2, kLineWidth / 2, -kLineWidth / 2, -kLineWidth / 2);
    QPen pen(QBrush(SettingsAccent::webhooks()), kLineWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double radius = std::max(0.0, kCornerRadius - kLineWidth / 2);
    painter.drawRoundedRect(inner, radius, radius);
    painter.restore();
}

// --- layer ---

CoachDimLayer::CoachDimLayer(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

void CoachDimLayer::setDimmed(bool dimmed)
{
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    update();
}

void CoachDimLayer::setRing(std::optional<QRectF> rect, CoachPulseRing::Look look)
{
    QRegion dirty;
    if (m_ring)
        dirty = ringPaintRegion(*m_ring);
    if (rect)
        dirty += ringPaintRegion(*rect);
    m_ring = rect;
    m_look = look;
    if (!dirty.isEmpty())
        update(dirty);
}

void CoachDimLayer::setCardShadow(std::optional<QRectF> card)
{
    if (card == m_cardShadow)
        return;
    m_cardShadow = card;
    update();
}

void CoachDimLayer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (m_dimmed)
        painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.18f));
    if (m_cardShadow && event->rect().intersects(m_cardShadow->adjusted(-16, -16, 16, 22).toAlignedRect())) {
        // The card's own drop shadow: black at 18 %, soft over 16 points,
        // 6 points down.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF card = m_cardShadow->translated(0, 6);
        constexpr int steps = 8;
        for (int i = steps; i >= 1; --i) {
            const double spread = 16.0 * i / steps;
            QPainterPath path;
            path.addRoundedRect(card.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2), 14 + spread / 2,
                                14 + spread / 2);
            painter.fillPath(path, QColor::fromRgbF(0, 0, 0, float(0.18 / steps)));
        }
        // What a blurred material would give: the page behind stays faint
        // under the card's translucent glass, so its text reads.
        QPainterPath backing;
        backing.addRoundedRect(*m_cardShadow, 14, 14);
        QColor fill = ThemeColor::cardBackground(palette());
        fill.setAlphaF(0.88f);
        painter.fillPath(backing, fill);
    }
    if (m_ring)
        CoachPulseRing::paint(painter, *m_ring, m_look);
}

// --- overlay ---

CoachOverlay::CoachOverlay(QWidget* host, Dependencies dependencies, std::function<void(CoachStep)> onShowMeHow,
                           QObject* parent)
    : QObject(parent), m_host(host), m_controller(*dependencies.controller), m_clock(std::move(dependencies.clock)),
      m_reduceMotion(*dependencies.reduceMotion), m_onShowMeHow(std::move(onShowMeHow)),
      m_layer(new CoachDimLayer(host)), m_card(new CoachWindow(CoachWindow::Variant::welcome({}, {}), host))
{
    m_layer->hide();
    m_card->hide();
    host->installEventFilter(this);
    m_watcher = std::make_unique<CoachAnchorWatcher>(host);
    connect(m_watcher.get(), &CoachAnchorWatcher::anchorsChanged, this, [this] {
        resolveAnchors();
        relayout();
    });
    connect(m_watcher.get(), &CoachAnchorWatcher::anchorsMoved, this, &CoachOverlay::relayout);
    connect(&m_controller, &CoachTourController::currentChanged, this, &CoachOverlay::stateChanged);
    connect(&m_controller, &CoachTourController::activeWorkflowIDChanged, this, &CoachOverlay::refreshCard);
    m_slide = std::make_unique<UiTween>(m_clock, [this](double progress) {
        m_slideProgress = progress;
        relayout();
    });
    stateChanged();
}

CoachOverlay::~CoachOverlay()
{
    m_clock.scheduler->cancel(m_pulseTimer);
}

QPointF CoachOverlay::cardCenter(const std::optional<QRectF>& element, const QSizeF& size,
                                 const QList<QRectF>& avoid, double belowGap, double edgePadding)
{
    const QPointF middle(size.width() / 2, size.height() / 2);
    const auto clearOfAvoided = [&avoid](QPointF centre) {
        const QRectF card(centre.x() - kHalfWidth, centre.y() - kHalfHeight, 2 * kHalfWidth, 2 * kHalfHeight);
        return std::none_of(avoid.begin(), avoid.end(), [&card](const QRectF& area) { return card.intersects(area); });
    };
    constexpr double step = 8;
    if (!element) {
        // Nothing to stand beside: low in the window, off the middle of the
        // canvas where the flow's nodes stand. A node dropped there (the
        // trigger the next step talks about) is not covered: the card moves
        // along the bottom, then row by row up, as little as it must.
        const QPointF low(middle.x(), std::max(middle.y(), size.height() - edgePadding - kHalfHeight));
        if (avoid.isEmpty() || clearOfAvoided(low))
            return low;
        const double left = edgePadding + kHalfWidth;
        const double right = size.width() - edgePadding - kHalfWidth;
        for (double y = low.y(); y >= edgePadding + kHalfHeight; y -= step) {
            for (double offset = 0; low.x() - offset >= left || low.x() + offset <= right; offset += step) {
                for (double x : {low.x() - offset, low.x() + offset}) {
                    if (x >= left && x <= right && clearOfAvoided(QPointF(x, y)))
                        return QPointF(x, y);
                }
            }
        }
        return low;
    }
    // The places in the order they are preferred: beside the element, on its
    // right, else on its left, level with its middle as far as the window
    // allows (the card then covers neither the element nor what lies above
    // and below it); then below it, then above it. Lowered first, then
    // raised: a window narrower than the card hugs the left limit.
    QList<QPointF> places;
    const double top = edgePadding + kHalfHeight;
    const double bottom = size.height() - edgePadding - kHalfHeight;
    QList<double> columnXs;
    if (top <= bottom) {
        const double right = element->right() + belowGap + kHalfWidth;
        if (right + kHalfWidth + edgePadding <= size.width())
            columnXs.append(right);
        const double left = element->left() - belowGap - kHalfWidth;
        if (left - kHalfWidth >= edgePadding)
            columnXs.append(left);
    }
    const double level = top <= bottom ? std::clamp(element->center().y(), top, bottom) : middle.y();
    for (double x : columnXs)
        places.append(QPointF(x, level));
    double x = std::min(element->center().x(), size.width() - kHalfWidth - edgePadding);
    x = std::max(x, edgePadding + kHalfWidth);
    const double below = element->bottom() + belowGap + kHalfHeight;
    if (edgePadding + below + kHalfHeight < size.height())
        places.append(QPointF(x, below));
    const double above = element->top() - belowGap - kHalfHeight;
    if (above - kHalfHeight > edgePadding)
        places.append(QPointF(x, above));
    const QPointF preferred = places.isEmpty() ? middle : places.first();
    if (avoid.isEmpty())
        return preferred;
    // Areas to keep clear (the flow's nodes): the first place that covers
    // none; beside the element, the card may also slide up or down its
    // column, as little as it must.
    for (const QPointF& place : places) {
        if (clearOfAvoided(place))
            return place;
    }
    for (double offset = step; top <= bottom && offset <= bottom - top; offset += step) {
        for (double x : columnXs) {
            for (double y : {level + offset, level - offset}) {
                if (y >= top && y <= bottom && clearOfAvoided(QPointF(x, y)))
                    return QPointF(x, y);
            }
        }
    }
    return preferred;
}

int CoachOverlay::springDurationMs()
{
    static const int duration = SpringCurve::settleMs(kSpringResponse, kSpringDamping);
    return duration;
}

QEasingCurve CoachOverlay::springCurve()
{
    QEasingCurve curve;
    curve.setCustomType([](qreal progress) -> qreal {
        if (progress >= 1)
            return 1;
        const double length = springDurationMs() / 1000.0;
        return SpringCurve::position(progress * length, kSpringResponse, kSpringDamping)
            / SpringCurve::position(length, kSpringResponse, kSpringDamping);
    });
    return curve;
}

void CoachOverlay::setOpenFlow(Workflow* flow)
{
    if (flow == m_openFlow)
        return;
    disconnect(m_openFlowNodes);
    m_openFlow = flow;
    if (flow)
        m_openFlowNodes = connect(flow, &Workflow::nodesChanged, this, &CoachOverlay::refreshCard);
    refreshCard();
    resolveAnchors();
    relayout();
}

std::optional<QRectF> CoachOverlay::anchorRect() const
{
    if (!m_anchor || !m_host || !m_anchor->isVisibleTo(m_host))
        return std::nullopt;
    // Only the part its ancestors show: a palette card scrolled out of its
    // list has nothing to ring, and the card then stands in the middle.
    QRect room = m_host->rect();
    for (const QWidget* ancestor = m_anchor->parentWidget(); ancestor && ancestor != m_host;
         ancestor = ancestor->parentWidget())
        room &= coachAnchorRect(ancestor, m_host);
    const QRect rect = coachAnchorRect(m_anchor, m_host) & room;
    if (rect.isEmpty())
        return std::nullopt;
    return ringInside(QRectF(rect), QRectF(room));
}

void CoachOverlay::finishAnimations()
{
    if (!m_slide->isRunning())
        return;
    m_slide->stop();
    m_slideProgress = 1;
    relayout();
}

bool CoachOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        relayout();
    return false;
}

void CoachOverlay::stateChanged()
{
    if (!m_layer || !m_card)
        return;
    const CoachState state = m_controller.current();
    const QString key = state.key();
    if (state == CoachState::Dormant) {
        m_slide->stop();
        m_slideProgress = 1;
        m_layer->hide();
        m_card->hide();
        m_layer->setRing(std::nullopt, {0.85, 1.0});
        m_lastRing.reset();
        m_clock.scheduler->cancel(m_pulseTimer);
        m_shownKey = key;
        return;
    }
    const bool wasShown = m_card->isVisibleTo(m_host);
    refreshCard();
    resolveAnchors();
    if (wasShown && key != m_shownKey && !m_reduceMotion.reduceMotion()) {
        // Slide from where the card and ring stand now.
        m_fromCenter = m_lastCenter;
        m_fromRing = m_lastRing;
        m_slideProgress = 0;
        m_slide->start(0, 1, springDurationMs() / 1000.0, springCurve());
    } else {
        m_slide->stop();
        m_slideProgress = 1;
    }
    m_shownKey = key;
    m_layer->show();
    m_card->show();
    m_layer->raise();
    m_card->raise();
    relayout();
}

void CoachOverlay::resolveAnchors()
{
    const std::optional<CoachStep> step = m_controller.current().step();
    if (!step || !m_host) {
        m_anchor.clear();
        return;
    }
    m_anchor = resolveCoachAnchors(m_host).value(coachStepAnchor(*step));
}

void CoachOverlay::refreshCard()
{
    if (!m_card)
        return;
    const CoachState state = m_controller.current();
    CoachTourController* controller = &m_controller;
    CoachWindow::Variant variant;
    switch (state.kind()) {
    case CoachState::Kind::Dormant:
        return;
    case CoachState::Kind::Welcome:
        variant = CoachWindow::Variant::welcome(
            [controller] { controller->beginSteps(); },
            [controller] {
                if (controller->current() == CoachState::Welcome)
                    controller->skip();
            });
        break;
    case CoachState::Kind::End:
        if (const std::optional<QString> problem = m_controller.runProblem())
            variant = CoachWindow::Variant::endWithProblem(
                *problem, [controller] { controller->retryRunStep(); }, [controller] { controller->finish(); });
        else
            variant = CoachWindow::Variant::end([controller] { controller->finish(); });
        break;
    case CoachState::Kind::Action: {
        const CoachStep step = *state.step();
        const Workflow* flow = m_openFlow && m_controller.isTourFlow(*m_openFlow) ? m_openFlow.data() : nullptr;
        variant = CoachWindow::Variant::action(
            coachStepRawValue(step), kCoachStepCount, coachStepTitle(step), coachStepBody(step, flow),
            [this, controller, step] {
                if (controller->current().isAction(step) && m_onShowMeHow)
                    m_onShowMeHow(step);
            },
            [controller, step] {
                if (controller->current().isAction(step))
                    controller->skip();
            });
        break;
    }
    }
    const CoachWindow::Variant& shown = m_card->variant();
    // The same card again (a hint that did not change) keeps its widgets and
    // with them the focus.
    if (m_card->isVisibleTo(m_host) && shown.kind == variant.kind && shown.stepIndex == variant.stepIndex
        && shown.body == variant.body && shown.title == variant.title)
        return;
    m_card->setVariant(std::move(variant));
    relayout();
}

void CoachOverlay::relayout()
{
    if (!m_host || !m_layer || !m_card || m_controller.current() == CoachState::Dormant)
        return;
    const QSizeF size = m_host->size();
    const CoachState state = m_controller.current();
    const bool onStep = state.step().has_value();
    const std::optional<QRectF> ring = onStep ? anchorRect() : std::nullopt;
    QList<QRectF> avoided = m_avoidedAreas ? m_avoidedAreas() : QList<QRectF>();
    for (const QRect& kept : coachKeptClearRects(m_host))
        avoided.append(QRectF(kept));
    const QPointF target = onStep ? cardCenter(ring, size, avoided) : QPointF(size.width() / 2, size.height() / 2);
    QPointF center = target;
    std::optional<QRectF> shownRing = ring;
    if (m_slideProgress < 1) {
        const double t = m_slideProgress;
        center = m_fromCenter + (target - m_fromCenter) * t;
        if (m_fromRing && ring)
            shownRing = lerp(*m_fromRing, *ring, t);
    }
    m_layer->setGeometry(m_host->rect());
    m_card->moveCardCenter(center);
    m_lastCenter = center;
    const bool ringAppeared = shownRing && !m_lastRing;
    m_lastRing = shownRing;
    m_layer->setDimmed(!onStep);
    if (ringAppeared)
        startPulse();
    m_layer->setRing(shownRing, CoachPulseRing::look(m_clock.now() - m_pulseStart, m_reduceMotion.reduceMotion()));
    if (!shownRing)
        m_clock.scheduler->cancel(m_pulseTimer);
    m_layer->setCardShadow(QRectF(m_card->cardGeometry()));
}

void CoachOverlay::startPulse()
{
    // Each time the ring comes into view it starts at its first look.
    m_pulseStart = m_clock.now();
    if (!m_reduceMotion.reduceMotion())
        m_clock.scheduler->schedule(m_pulseTimer, UiTween::kFrameSeconds, [this] { pulse(); });
}

void CoachOverlay::pulse()
{
    if (!m_layer || !m_lastRing || m_reduceMotion.reduceMotion())
        return;
    m_layer->setRing(m_lastRing, CoachPulseRing::look(m_clock.now() - m_pulseStart, false));
    m_clock.scheduler->schedule(m_pulseTimer, UiTween::kFrameSeconds, [this] { pulse(); });
}
