#include "ui/canvas/executionanimator.h"

#include "ui/common/coloralpha.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace ExecutionAnimator {

namespace {

int ms(double seconds)
{
    return static_cast<int>(std::lround(seconds * 1000));
}

std::unique_ptr<QVariantAnimation> basic(const QVariant& from, const QVariant& to, double seconds,
                                         QEasingCurve::Type easing = QEasingCurve::Linear)
{
    auto animation = std::make_unique<QVariantAnimation>();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ms(seconds));
    animation->setEasingCurve(easing);
    return animation;
}

// An ease-in-ease-out back and forth: half the cycle there, half back, each
// half eased on its own, as an autoreversing animation does.
qreal easeInOutThereAndBack(qreal t)
{
    const QEasingCurve inOut(QEasingCurve::InOutSine);
    return t < 0.5 ? inOut.valueForProgress(t * 2) : inOut.valueForProgress(2 - t * 2);
}

qreal linearThereAndBack(qreal t)
{
    return t < 0.5 ? t * 2 : 2 - t * 2;
}

// A pulse that runs from `from` to `to` and back, `halfSeconds` each way,
// without end.
std::unique_ptr<QVariantAnimation> pulse(const QVariant& from, const QVariant& to, double halfSeconds, bool eased)
{
    auto animation = std::make_unique<QVariantAnimation>();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(ms(halfSeconds * 2));
    animation->setLoopCount(-1);
    QEasingCurve curve;
    curve.setCustomType(eased ? &easeInOutThereAndBack : &linearThereAndBack);
    animation->setEasingCurve(curve);
    return animation;
}

std::unique_ptr<QVariantAnimation> keyframes(const QList<double>& values, const QList<double>& times, double seconds,
                                             QEasingCurve::Type easing)
{
    auto animation = std::make_unique<QVariantAnimation>();
    for (int i = 0; i < values.size(); ++i)
        animation->setKeyValueAt(times[i], values[i]);
    animation->setDuration(ms(seconds));
    animation->setEasingCurve(easing);
    return animation;
}

QList<double> evenTimes(int count)
{
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times.append(static_cast<double>(i) / (count - 1));
    return times;
}

QList<double> offsetFrom(double x, const QList<double>& offsets)
{
    QList<double> values;
    for (double offset : offsets)
        values.append(x + offset);
    return values;
}

void setGlow(EffectLayer& card, const QColor& shadow, double radius, double opacity, double borderWidth,
             const QColor& border)
{
    card.model.shadowColor = shadow;
    card.model.shadowRadius = radius;
    card.model.shadowOpacity = opacity;
    card.model.shadowOffset = QPointF(0, 0);
    card.model.borderWidth = borderWidth;
    card.model.borderColor = border;
    card.model.cornerRadius = 10;
}

const KeyedAnimations::Options kept{0, true, false};

KeyedAnimations::Options keptAfter(double seconds)
{
    return KeyedAnimations::Options{seconds, true, false};
}

} // namespace

const QStringList& stoppedKeys()
{
    static const QStringList keys = {
        QStringLiteral("glowPulse"),         QStringLiteral("borderPulse"),      QStringLiteral("successGlowFade"),
        QStringLiteral("successBorderFade"), QStringLiteral("successWidthFade"), QStringLiteral("failGlowFade"),
        QStringLiteral("failShake"),         QStringLiteral("deadEndShake"),     QStringLiteral("deadEndGlowFade"),
        QStringLiteral("deadEndBorderFade"), QStringLiteral("entranceGlow"),     QStringLiteral("materializeScale"),
        QStringLiteral("materializeFade"),
    };
    return keys;
}

void stopAll(EffectLayer& card)
{
    card.animations.remove(stoppedKeys());
    card.model.shadowOpacity = 0;
    card.model.borderWidth = 0;
}

QColor brightened(const QColor& color, double factor)
{
    const QColor source = color.isValid() ? color.toRgb() : rgbUnit(0.5, 0.5, 0.5);
    const auto scaled = [factor](double component) { return std::min(component * factor, 1.0); };
    return rgbUnit(scaled(source.redF()), scaled(source.greenF()), scaled(source.blueF()));
}

void animateRunning(EffectLayer& card, const QColor& color)
{
    const QColor glow = brightened(color, 1.2);
    setGlow(card, glow, 14, 0.5, 2, withOpacity(glow, 0.8));
    card.animations.add(QStringLiteral("glowPulse"), QStringLiteral("shadowOpacity"), pulse(0.3, 0.7, 0.4, true));
    card.animations.add(QStringLiteral("borderPulse"), QStringLiteral("borderColor"),
                        pulse(withOpacity(glow, 0.5), withOpacity(glow, 1.0), 0.4, false));
}

void animateSuccess(EffectLayer& card, const QColor& color)
{
    stopAll(card);
    const QColor glow = brightened(color, 1.3);
    setGlow(card, glow, 20, 0.8, 2, withOpacity(glow, 1));
    card.animations.add(QStringLiteral("successGlowFade"), QStringLiteral("shadowOpacity"),
                        basic(0.8, 0.0, 1.2, QEasingCurve::OutQuad), kept);
    card.animations.add(QStringLiteral("successBorderFade"), QStringLiteral("borderColor"),
                        basic(withOpacity(glow, 1), withOpacity(glow, 0), 1.2, QEasingCurve::OutQuad), kept);
    card.animations.add(QStringLiteral("successWidthFade"), QStringLiteral("borderWidth"),
                        basic(2.0, 0.0, 1.2, QEasingCurve::OutQuad), kept);
}

void animateFailure(EffectLayer& card)
{
    stopAll(card);
    setGlow(card, rgbUnit(0.95, 0.2, 0.2), 16, 0.7, 2, rgbUnit(0.95, 0.3, 0.3));
    const QList<double> offsets = {0, -4, 4, -3, 3, -1, 1, 0};
    card.animations.add(QStringLiteral("failShake"), QStringLiteral("position.x"),
                        keyframes(offsetFrom(card.model.positionX, offsets), evenTimes(8), 0.4,
                                  QEasingCurve::OutQuad));
    card.animations.add(QStringLiteral("failGlowFade"), QStringLiteral("shadowOpacity"), basic(0.7, 0.0, 1.5),
                        keptAfter(0.5));
}

void animateDeadEnd(EffectLayer& card)
{
    stopAll(card);
    const QColor amber = rgbUnit(1.0, 0.7, 0.2);
    setGlow(card, amber, 14, 0.6, 1.5, withOpacity(amber, 0.8));
    const QList<double> offsets = {0, -6, 6, -5, 5, -3, 3, -1, 1, 0};
    const QList<double> times = {0, 0.08, 0.18, 0.28, 0.38, 0.5, 0.62, 0.74, 0.86, 1.0};
    card.animations.add(QStringLiteral("deadEndShake"), QStringLiteral("position.x"),
                        keyframes(offsetFrom(card.model.positionX, offsets), times, 0.5, QEasingCurve::InOutSine));
    card.animations.add(QStringLiteral("deadEndGlowFade"), QStringLiteral("shadowOpacity"), basic(0.6, 0.0, 1.5),
                        keptAfter(0.6));
    card.animations.add(QStringLiteral("deadEndBorderFade"), QStringLiteral("borderColor"),
                        basic(withOpacity(amber, 0.8), withOpacity(amber, 0), 1.5), keptAfter(0.6));
}

void animatePortDeadEnd(EffectLayer& dot)
{
    dot.model.shadowColor = rgbUnit(1.0, 0.2, 0.2);
    dot.model.shadowRadius = 12;
    dot.model.shadowOpacity = 1.0;
    dot.model.shadowOffset = QPointF(0, 0);
    const QList<double> values = {0, 1.0, 0.9, 1.0, 0.8, 0.5, 0.2, 0};
    const QList<double> times = {0, 0.08, 0.25, 0.4, 0.6, 0.75, 0.9, 1.0};
    dot.animations.add(QStringLiteral("portDeadEndGlow"), QStringLiteral("shadowOpacity"),
                       keyframes(values, times, 2.5, QEasingCurve::Linear), kept);
}

void animateEntrance(EffectLayer& card, double delaySeconds)
{
    card.model.shadowColor = rgbUnit(1, 1, 1);
    card.model.shadowRadius = 12;
    card.model.shadowOpacity = 0;
    card.model.shadowOffset = QPointF(0, 0);
    card.animations.add(QStringLiteral("entranceGlow"), QStringLiteral("shadowOpacity"),
                        keyframes({0, 0.5, 0}, {0, 0.15, 1.0}, 0.9, QEasingCurve::OutQuad),
                        KeyedAnimations::Options{delaySeconds, false, true});
}

void animateNoteDrop(EffectLayer& card, bool reduceMotion)
{
    card.animations.add(QStringLiteral("noteFade"), QStringLiteral("opacity"),
                        basic(0.0, 1.0, reduceMotion ? 0.3 : 0.5, QEasingCurve::OutQuad));
    if (reduceMotion)
        return;
    const SpringEasing spring{170, 15};
    auto drop = basic(-12.0, 0.0, spring.settlingDuration());
    drop->setEasingCurve(spring.easing());
    card.animations.add(QStringLiteral("noteDrop"), QStringLiteral("transform.translation.y"), std::move(drop));
}

void animateMaterialize(EffectLayer& card, bool reduceMotion)
{
    if (reduceMotion) {
        card.animations.add(QStringLiteral("materializeFade"), QStringLiteral("opacity"),
                            basic(0.0, 1.0, 0.3, QEasingCurve::OutQuad));
        return;
    }
    const SpringEasing spring{200, 20};
    auto scale = basic(0.6, 1.0, spring.settlingDuration());
    scale->setEasingCurve(spring.easing());
    card.animations.add(QStringLiteral("materializeScale"), QStringLiteral("transform.scale"), std::move(scale));
    card.animations.add(QStringLiteral("materializeFade"), QStringLiteral("opacity"),
                        basic(0.0, 1.0, 0.35, QEasingCurve::OutQuad));
    animateEntrance(card, 0);
}

} // namespace ExecutionAnimator
