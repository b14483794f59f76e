#pragma once

#include <QEasingCurve>

// A damped spring as an easing curve: the position of a unit mass let go at 0
// towards 1, for a spring of the given response (the period of the undamped
// spring, in seconds) and damping fraction (1 is critical), normalised so the
// curve ends at exactly 1. The capsule of the flow builder moves on one of
// these; with reduced motion it moves linearly over 0.1 s instead.
namespace SpringCurve {

inline constexpr double capsuleResponse = 0.45;
inline constexpr double capsuleDamping = 0.82;
inline constexpr int reducedMotionMs = 100;

// The spring's own position after `seconds`.
double position(double seconds, double response, double damping);
// How long the spring takes to settle within 0.1 % of its target.
int settleMs(double response, double damping);

// The capsule's spring over settleMs(), or linear when motion is reduced.
QEasingCurve capsuleCurve(bool reduceMotion);
int capsuleDurationMs(bool reduceMotion);
// The same in seconds, as the capsule's tweens take it.
double capsuleSeconds(bool reduceMotion);

} // namespace SpringCurve
