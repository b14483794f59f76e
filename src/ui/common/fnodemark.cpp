#include "ui/common/fnodemark.h"

#include "ui/common/logomark.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

FNodeMark::FNodeMark(double height, bool pulsing, UiClock clock, QWidget* parent)
    : QWidget(parent), m_height(height), m_pulsing(pulsing), m_clock(std::move(clock))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
}

FNodeMark::~FNodeMark()
{
    m_clock.scheduler->cancel(m_holdTask);
    m_clock.scheduler->cancel(m_frameTask);
}

QSize FNodeMark::sizeHint() const
{
    return QSize(int(std::ceil(m_height * LogoMark::boxWidth / LogoMark::boxHeight)), int(std::ceil(m_height)));
}

void FNodeMark::setPulsing(bool pulsing)
{
    if (pulsing == m_pulsing)
        return;
    m_pulsing = pulsing;
    if (pulsing)
        beginPulse();
    else
        endPulse();
}

std::optional<double> FNodeMark::elapsed() const
{
    if (!m_pulsing && !m_holding)
        return std::nullopt;
    return m_pulseStart ? m_clock.now() - *m_pulseStart : 0.0;
}

void FNodeMark::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_visible = true;
    updateFrameTimer();
    // A mark made already pulsing starts on its first display.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_pulsing)
            beginPulse();
    }
}

void FNodeMark::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden mark (its window or popover closed or minimised) draws
    // nothing; the wave keeps time by the clock, so it resumes in step.
    m_visible = false;
    updateFrameTimer();
}

void FNodeMark::beginPulse()
{
    m_clock.scheduler->cancel(m_holdTask);
    if (!m_pulseStart)
        m_pulseStart = m_clock.now();
    m_holding = true;
    updateFrameTimer();
}

void FNodeMark::endPulse()
{
    m_clock.scheduler->cancel(m_holdTask);
    const double start = m_pulseStart.value_or(m_clock.now());
    const double remaining = std::max(0.0, LogoMark::cycleDuration() - (m_clock.now() - start));
    m_clock.scheduler->schedule(m_holdTask, remaining, [this] {
        m_holding = false;
        m_pulseStart.reset();
        updateFrameTimer();
        update();
    });
}

void FNodeMark::updateFrameTimer()
{
    const bool animate = (m_pulsing || m_holding) && m_visible;
    if (animate == m_animating)
        return;
    m_animating = animate;
    if (animate)
        scheduleFrame();
    else
        m_clock.scheduler->cancel(m_frameTask);
}

void FNodeMark::scheduleFrame()
{
    m_clock.scheduler->scheduleFrame(m_frameTask, kFrameSeconds, [this] {
        update();
        scheduleFrame();
    });
}

void FNodeMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSize box = sizeHint();
    const QPointF origin((width() - box.width()) / 2.0, (height() - m_height) / 2.0);
    LogoMark::draw(painter, origin, m_height, elapsed());
}
