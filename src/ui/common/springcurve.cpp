#include "ui/common/springcurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double SpringCurve::position(double seconds, double response, double damping)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / response;
    const double decay = std::exp(-damping * omega * seconds);
    if (damping >= 1)
        return 1 - (1 + omega * seconds) * decay;
    const double damped = omega * std::sqrt(1 - damping * damping);
    return 1 - decay * (std::cos(damped * seconds) + damping * omega / damped * std::sin(damped * seconds));
}

int SpringCurve::settleMs(double response, double damping)
{
    const double omega = 2 * std::numbers::pi / response;
    return int(std::ceil(1000 * std::log(1000.0) / (std::max(damping, 0.05) * omega)));
}

namespace {

qreal capsuleProgress(qreal progress)
{
    using namespace SpringCurve;
    if (progress >= 1)
        return 1;
    const double length = settleMs(capsuleResponse, capsuleDamping) / 1000.0;
    return position(progress * length, capsuleResponse, capsuleDamping)
        / position(length, capsuleResponse, capsuleDamping);
}

} // namespace

QEasingCurve SpringCurve::capsuleCurve(bool reduceMotion)
{
    if (reduceMotion)
        return QEasingCurve(QEasingCurve::Linear);
    QEasingCurve curve;
    curve.setCustomType(&capsuleProgress);
    return curve;
}

int SpringCurve::capsuleDurationMs(bool reduceMotion)
{
    return reduceMotion ? reducedMotionMs : settleMs(capsuleResponse, capsuleDamping);
}

double SpringCurve::capsuleSeconds(bool reduceMotion)
{
    return capsuleDurationMs(reduceMotion) / 1000.0;
}
