#pragma once

#include "ui/common/uiclock.h"

#include <QEasingCurve>
#include <QUuid>

#include <functional>

// A value eased from one number to another over a fixed duration, stepped
// about 60 times a second on a UiClock (tests drive its manual scheduler).
// Each step hands the eased value to `apply`; the last step hands the target
// exactly. Starting again retargets from wherever `apply` last left off.
// Main thread only.
class UiTween final {
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    UiTween(UiClock clock, std::function<void(double)> apply);
    ~UiTween();
    UiTween(const UiTween&) = delete;
    UiTween& operator=(const UiTween&) = delete;

    // Eases from `from` to `to` over `seconds`; a duration of 0 or less, or
    // `from` equal to `to`, applies `to` at once and schedules no frame.
    void start(double from, double to, double seconds, QEasingCurve curve = QEasingCurve::OutQuad);
    // Stops where it is; `apply` is not called again.
    void stop();
    bool isRunning() const { return m_running; }
    double target() const { return m_to; }

private:
    void step();

    UiClock m_clock;
    std::function<void(double)> m_apply;
    const QUuid m_timer = QUuid::createUuid();
    QEasingCurve m_curve;
    double m_from = 0;
    double m_to = 0;
    double m_began = 0;
    double m_seconds = 0;
    bool m_running = false;
};
