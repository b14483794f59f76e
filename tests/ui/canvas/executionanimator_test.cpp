#include "ui/canvas/executionanimator.h"
#include "ui/common/coloralpha.h"

#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

TEST(ExecutionAnimator, BrightenedCapsAndIsOpaque)
{
    const auto close = [](const QColor& a, const QColor& b) {
        return std::abs(a.redF() - b.redF()) < 0.005 && std::abs(a.greenF() - b.greenF()) < 0.005
            && std::abs(a.blueF() - b.blueF()) < 0.005 && a.alphaF() == b.alphaF();
    };
    EXPECT_TRUE(close(ExecutionAnimator::brightened(rgbUnit(0.5, 0.5, 0.5), 1.2), rgbUnit(0.6, 0.6, 0.6)));
    EXPECT_TRUE(close(ExecutionAnimator::brightened(rgbUnit(0.5, 0.5, 0.5), 1.3), rgbUnit(0.65, 0.65, 0.65)));
    EXPECT_TRUE(close(ExecutionAnimator::brightened(rgbUnit(0.9, 0.1, 0.2, 0.3), 1.2), rgbUnit(1.0, 0.12, 0.24)));
    EXPECT_TRUE(close(ExecutionAnimator::brightened(QColor(), 1.2), rgbUnit(0.6, 0.6, 0.6)));
}

TEST(ExecutionAnimator, KeysEachEffectAddsAndStopAllRemoves)
{
    struct Case {
        const char* name;
        std::function<void(EffectLayer&)> effect;
        QStringList keys;
    };
    const QColor header = rgbUnit(0.2, 0.4, 0.8);
    const Case cases[] = {
        {"running", [&](EffectLayer& l) { ExecutionAnimator::animateRunning(l, header); }, {"borderPulse", "glowPulse"}},
        {"success", [&](EffectLayer& l) { ExecutionAnimator::animateSuccess(l, header); },
         {"successBorderFade", "successGlowFade", "successWidthFade"}},
        {"failure", [](EffectLayer& l) { ExecutionAnimator::animateFailure(l); }, {"failGlowFade", "failShake"}},
        {"deadEnd", [](EffectLayer& l) { ExecutionAnimator::animateDeadEnd(l); },
         {"deadEndBorderFade", "deadEndGlowFade", "deadEndShake"}},
        {"entrance", [](EffectLayer& l) { ExecutionAnimator::animateEntrance(l, 0.1); }, {"entranceGlow"}},
        {"materialize", [](EffectLayer& l) { ExecutionAnimator::animateMaterialize(l, false); },
         {"entranceGlow", "materializeFade", "materializeScale"}},
        {"materialize reduced", [](EffectLayer& l) { ExecutionAnimator::animateMaterialize(l, true); }, {"materializeFade"}},
        {"note drop", [](EffectLayer& l) { ExecutionAnimator::animateNoteDrop(l, false); }, {"noteDrop", "noteFade"}},
        {"note drop reduced", [](EffectLayer& l) { ExecutionAnimator::animateNoteDrop(l, true); }, {"noteFade"}},
    };
    for (const Case& c : cases) {
        EffectLayer layer;
        c.effect(layer);
        EXPECT_EQ(layer.animations.keys(), c.keys) << c.name;
        ExecutionAnimator::stopAll(layer);
        QStringList left = layer.animations.keys();
        left.removeAll(QStringLiteral("noteDrop"));
        left.removeAll(QStringLiteral("noteFade"));
        EXPECT_TRUE(left.isEmpty()) << c.name;
        EXPECT_EQ(layer.model.shadowOpacity, 0);
        EXPECT_EQ(layer.model.borderWidth, 0);
    }
}

TEST(ExecutionAnimator, SuccessAfterRunningEndsThePulsesAndFades)
{
    EffectLayer card;
    ExecutionAnimator::animateRunning(card, rgbUnit(0.5, 0.5, 0.5));
    EXPECT_EQ(card.model.shadowRadius, 14);
    ExecutionAnimator::animateSuccess(card, rgbUnit(0.5, 0.5, 0.5));
    EXPECT_FALSE(card.animations.contains(QStringLiteral("glowPulse")));
    EXPECT_EQ(card.model.shadowRadius, 20);
    EXPECT_DOUBLE_EQ(card.presentedShadowOpacity(), 0.8);
    card.animations.setTime(1200);
    // Kept: the faded end values stay on show.
    EXPECT_DOUBLE_EQ(card.presentedShadowOpacity(), 0);
    EXPECT_DOUBLE_EQ(card.presentedBorderWidth(), 0);
    EXPECT_EQ(card.presentedBorderColor().alpha(), 0);
    EXPECT_TRUE(card.animations.contains(QStringLiteral("successGlowFade")));

    // Running again without idle: the pulses join the kept fades.
    ExecutionAnimator::animateRunning(card, rgbUnit(0.5, 0.5, 0.5));
    EXPECT_EQ(card.animations.keys().size(), 5);
}

TEST(ExecutionAnimator, ShakesSampledByTime)
{
    EffectLayer card;
    card.model.positionX = 100;
    ExecutionAnimator::animateFailure(card);
    // Eight evenly spaced keyframes over 0.4 s under an ease-out curve: sample
    // at the progress where each keyframe falls.
    QVariantAnimation* shake = card.animations.animation(QStringLiteral("failShake"));
    ASSERT_NE(shake, nullptr);
    const double expected[] = {100, 96, 104, 97, 103, 99, 101, 100};
    const QEasingCurve ease(QEasingCurve::OutQuad);
    for (int i = 0; i < 8; ++i) {
        const double progress = i / 7.0;
        // Find the time at which the eased progress reaches the keyframe.
        int at = 0;
        while (at < 400 && ease.valueForProgress(at / 400.0) < progress - 1e-9)
            ++at;
        shake->setCurrentTime(at);
        EXPECT_NEAR(card.presentedPositionX(), expected[i], 0.3) << i;
    }
    // The glow fade has not begun before 0.5 s: the model opacity shows.
    card.animations.setTime(300);
    EXPECT_DOUBLE_EQ(card.presentedShadowOpacity(), 0.7);
    card.animations.setTime(500 + 750);
    EXPECT_NEAR(card.presentedShadowOpacity(), 0.35, 1e-6);
    // The shake is gone once it ended; the model x was never moved.
    EXPECT_FALSE(card.animations.contains(QStringLiteral("failShake")));
    EXPECT_DOUBLE_EQ(card.presentedPositionX(), 100);
}

TEST(ExecutionAnimator, EntranceHoldsItsFirstValueThroughTheDelay)
{
    EffectLayer card;
    ExecutionAnimator::animateEntrance(card, 0.12);
    EXPECT_EQ(card.model.shadowColor, rgbUnit(1, 1, 1));
    card.animations.setTime(100);
    EXPECT_DOUBLE_EQ(card.presentedShadowOpacity(), 0);
    // Peak at 0.15 of the eased 0.9 s: a little before 135 ms in.
    const QEasingCurve ease(QEasingCurve::OutQuad);
    int at = 0;
    while (ease.valueForProgress(at / 900.0) < 0.15)
        ++at;
    card.animations.setTime(120 + at);
    EXPECT_NEAR(card.presentedShadowOpacity(), 0.5, 0.01);
    card.animations.setTime(120 + 900);
    EXPECT_FALSE(card.animations.contains(QStringLiteral("entranceGlow")));
}

TEST(ExecutionAnimator, PortDeadEndGlowEndsDark)
{
    EffectLayer dot;
    ExecutionAnimator::animatePortDeadEnd(dot);
    EXPECT_EQ(dot.model.shadowOpacity, 1.0);
    dot.animations.setTime(200);
    EXPECT_NEAR(dot.presentedShadowOpacity(), 1.0, 1e-9);
    dot.animations.setTime(2500);
    EXPECT_DOUBLE_EQ(dot.presentedShadowOpacity(), 0);
    ExecutionAnimator::stopAll(dot);
    EXPECT_TRUE(dot.animations.contains(QStringLiteral("portDeadEndGlow")));
}

TEST(ExecutionAnimator, SpringsSettleAndOvershoot)
{
    const SpringEasing drop{170, 15};
    const double settle = drop.settlingDuration();
    EXPECT_GT(settle, 0.3);
    EXPECT_LT(settle, 2.0);
    EXPECT_NEAR(drop.progress(settle), 1.0, 0.0015);
    double peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, drop.easing().valueForProgress(i / 100.0));
    EXPECT_GT(peak, 1.0);  // under-damped: it overshoots
    EXPECT_DOUBLE_EQ(drop.easing().valueForProgress(1.0), 1.0);
}

} // namespace
