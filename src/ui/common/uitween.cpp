#include "ui/common/uitween.h"

#include <algorithm>

UiTween::UiTween(UiClock clock, std::function<void(double)> apply) : m_clock(std::move(clock)), m_apply(std::move(apply))
{
}

UiTween::~UiTween()
{
    stop();
}

void UiTween::start(double from, double to, double seconds, QEasingCurve curve)
{
    m_from = from;
    m_to = to;
    m_curve = std::move(curve);
    m_seconds = seconds;
    m_began = m_clock.now();
    // Nothing to ease (a box asked to show that already shows): frames would
    // wake the window 60 times a second to draw the same pixels.
    if (seconds <= 0 || from == to) {
        stop();
        m_apply(to);
        return;
    }
    m_running = true;
    m_clock.scheduler->schedule(m_timer, kFrameSeconds, [this] { step(); });
}

void UiTween::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_clock.scheduler->cancel(m_timer);
}

void UiTween::step()
{
    if (!m_running)
        return;
    // Frames land on the duration's end up to rounding: that frame is the last.
    const double progress = std::clamp((m_clock.now() - m_began + 1e-9) / m_seconds, 0.0, 1.0);
    if (progress >= 1.0) {
        m_running = false;
        m_apply(m_to);
        return;
    }
    m_apply(m_from + (m_to - m_from) * m_curve.valueForProgress(progress));
    m_clock.scheduler->schedule(m_timer, kFrameSeconds, [this] { step(); });
}
