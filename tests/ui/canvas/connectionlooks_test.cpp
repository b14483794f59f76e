#include "ui/canvas/connectionshapelayer.h"
#include "ui/common/coloralpha.h"

#include <gtest/gtest.h>

namespace {

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.redF() - b.redF()) < 0.01 && std::abs(a.greenF() - b.greenF()) < 0.01
        && std::abs(a.blueF() - b.blueF()) < 0.01 && std::abs(a.alphaF() - b.alphaF()) < 0.01;
}

TEST(ConnectionLooks, CurveOffsets)
{
    struct Case {
        QPointF from, to;
        double dx;
    };
    const Case cases[] = {
        {{0, 0}, {20, 0}, 50},      // close ports still bulge 50 out and back
        {{300, 0}, {0, 40}, 150},   // a target to the left loops back
        {{0, 0}, {400, 100}, 200},
    };
    for (const Case& c : cases) {
        const QPainterPath path = connectionCurve(c.from, c.to);
        ASSERT_EQ(path.elementCount(), 4);
        EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(c.from.x() + c.dx, c.from.y()));
        EXPECT_EQ(QPointF(path.elementAt(2)), QPointF(c.to.x() - c.dx, c.to.y()));
    }
}

TEST(ConnectionLooks, RestingSelectedAndLitInOrderOfPrecedence)
{
    ConnectionShapeLayer layer;
    layer.passesThroughDisabledNode = true;
    layer.updatePath({0, 0}, {100, 0}, std::nullopt);
    EXPECT_TRUE(near(layer.strokeColor(), rgbUnit(0.5, 0.5, 0.5, 0.35)));
    EXPECT_TRUE(near(layer.dashColor(), rgbUnit(1, 1, 1, 0.12)));

    layer.passesThroughDisabledNode = false;
    layer.updatePath({0, 0}, {100, 0}, QColor(255, 0, 0));
    EXPECT_TRUE(near(layer.baseStrokeColor(), rgbUnit(1, 0, 0, 0.7)));
    EXPECT_TRUE(near(layer.dashColor(), rgbUnit(1, 0, 0, 0.3)));

    layer.isSelected = true;
    layer.updateSelectionAppearance();
    layer.setStreamingActive(true);
    EXPECT_TRUE(near(layer.strokeColor(), rgbUnit(0.3, 0.85, 0.85, 0.7)));
    EXPECT_EQ(layer.curveLineWidth(), 2.5);
    // Out of the glow sets the selected look comes back on the next sync,
    // with the halo still teal.
    layer.setStreamingActive(false);
    layer.updateSelectionAppearance();
    EXPECT_TRUE(near(layer.strokeColor(), rgbUnit(0.5, 0.8, 1.0)));
    EXPECT_TRUE(near(layer.glowShadowColor(), rgbUnit(0.3, 0.85, 0.85)));
    EXPECT_DOUBLE_EQ(layer.glowShadowOpacity(), 0.8);
    layer.isSelected = false;
    layer.updateSelectionAppearance();
    EXPECT_TRUE(near(layer.strokeColor(), layer.baseStrokeColor()));
    EXPECT_DOUBLE_EQ(layer.glowShadowOpacity(), 0);
}

TEST(ConnectionLooks, PulseHeadAndTailTiming)
{
    ConnectionShapeLayer layer;
    layer.updatePath({0, 0}, {100, 0}, std::nullopt);
    layer.playFlowPulse(0.5);
    EXPECT_EQ(layer.pulseCount(), 1);
    struct Sample {
        int ms;
        double tail, head;
    };
    for (const Sample& s : {Sample{0, 0, 0}, Sample{75, 0, 0.15}, Sample{250, 0.35, 0.5}, Sample{500, 0.85, 1}, Sample{575, 1, 1}}) {
        layer.animations().setTime(s.ms);
        const auto span = layer.pulseSpan();
        ASSERT_TRUE(span) << s.ms;
        EXPECT_NEAR(span->first, s.tail, 1e-6) << s.ms;
        EXPECT_NEAR(span->second, s.head, 1e-6) << s.ms;
    }
    // The pulse goes 50 ms after its tail has arrived, on the animation clock.
    layer.animations().setTime(624);
    EXPECT_NE(layer.pulseAnimation(), nullptr);
    layer.animations().setTime(625);
    EXPECT_EQ(layer.pulseAnimation(), nullptr);
    EXPECT_FALSE(layer.pulseSpan());
    // The grey resting colour brightens to 0.8 grey.
    ConnectionShapeLayer grey;
    grey.updatePath({0, 0}, {10, 0}, std::nullopt);
    grey.playFlowPulse(0.5);
    grey.animations().setTime(250);
    const QColor mid = grey.animations().value(QStringLiteral("strokeColor"))->value<QColor>();
    EXPECT_TRUE(near(mid, rgbUnit(0.8, 0.8, 0.8, 0.7))) << mid.redF() << " " << mid.alphaF();
}

TEST(ConnectionLooks, GrowthHidesTheCurveUntilItIsDrawnIn)
{
    ConnectionShapeLayer layer;
    layer.updatePath({0, 0}, {100, 0}, std::nullopt);
    layer.animateGrowth(false, 0.35);
    EXPECT_TRUE(layer.isCurveHidden());
    layer.animations().setTime(175);
    EXPECT_NEAR(layer.animations().value(QStringLiteral("strokeEnd"))->toDouble(), 0.5, 0.01);
    // Drawn in, the curve shows itself 20 ms after the growth ends.
    layer.animations().setTime(369);
    EXPECT_TRUE(layer.isCurveHidden());
    layer.animations().setTime(370);
    EXPECT_FALSE(layer.isCurveHidden());
    EXPECT_FALSE(layer.animations().contains(QStringLiteral("growth")));
    ConnectionShapeLayer faded;
    faded.animateGrowth(true, 0.35);
    EXPECT_FALSE(faded.isCurveHidden());
    EXPECT_TRUE(faded.animations().contains(QStringLiteral("growthFade")));
}

} // namespace
