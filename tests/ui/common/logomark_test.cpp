#include "ui/common/fnodemark.h"
#include "ui/common/logomark.h"

#include "support/manualtimeoutscheduler.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(LogoMarkTest, GeometryAtScaleOne)
{
    const auto& n = LogoMark::nodes();
    EXPECT_EQ(n[0].square(), QRectF(2, 2, 14, 14));
    EXPECT_EQ(n[0].centre(), QPointF(9, 9));
    EXPECT_EQ(n[3].centre(), QPointF(22, 34));
    EXPECT_EQ(n[0].color, QColor(0xF7, 0x56, 0x53));
    EXPECT_EQ(n[4].color, QColor(0x2D, 0xAD, 0xED));
    EXPECT_NEAR(LogoMark::cycleDuration(), 1.47, 1e-9);
    EXPECT_EQ(LogoMark::linkColor(), QColor(0x71, 0x7F, 0x93));
}

TEST(LogoMarkTest, IntensityTable)
{
    struct Case { double elapsed; int order; double expected; };
    const Case cases[] = {
        {0, 0, 0},          // a run starts dark
        {0.375, 0, 1},      // node 1 peaks a quarter period in
        {0.375, 3, 0},      // node 5 lights only at 0.54 s
        {0.54 + 0.375, 3, 1},
        {0.75, 0, 0},       // dark again half a period after lighting
        {1.47, 4, 0},       // the last node of the first wave is dark at 1.47 s
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LogoMark::intensity(c.elapsed, c.order), c.expected, 1e-9) << c.elapsed << " " << c.order;
}

TEST(LogoMarkTest, GlowAtFullIntensityAndThreshold)
{
    const auto glow = LogoMark::glowFor(1.0);
    ASSERT_TRUE(glow);
    EXPECT_NEAR(glow->outset, 5.6, 1e-9);
    EXPECT_NEAR(glow->blurRadius, 4, 1e-9);
    EXPECT_NEAR(glow->opacity, 0.6, 1e-9);
    EXPECT_NEAR(glow->flashOpacity, 0.3, 1e-9);
    EXPECT_FALSE(LogoMark::glowFor(0.01));
    EXPECT_FALSE(LogoMark::glowFor(0));
    EXPECT_TRUE(LogoMark::glowFor(0.0101));
}

QImage render(std::optional<double> elapsed)
{
    QImage image(128, 86, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LogoMark::draw(painter, {}, 86, elapsed);
    return image;
}

TEST(LogoMarkTest, PixelsAtRestAndLit)
{
    const QImage rest = render(std::nullopt);
    // Scale 2: node 1's square covers (4, 4)–(32, 32); its middle is coral
    // under the gloss, and the box's corner stays empty.
    const QColor middle = rest.pixelColor(18, 26);
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.blue(), 140);
    EXPECT_EQ(rest.pixelColor(0, 85).alpha(), 0);
    // The link from node 1 to node 4 runs through (31, 43) at scale 2.
    EXPECT_GT(rest.pixelColor(31, 43).alpha(), 100);

    // At 0.375 s node 1 glows: colour appears outside its square, and the
    // flash brightens it; at elapsed 0 the mark looks as at rest.
    const QImage lit = render(0.375);
    EXPECT_EQ(rest.pixelColor(2, 18).alpha(), 0);
    EXPECT_GT(lit.pixelColor(2, 18).alpha(), 20);
    EXPECT_GT(lit.pixelColor(18, 26).green(), middle.green());
    EXPECT_EQ(render(0.0), rest);
}

// Frames of a running mark, one every 1/30 s from `start` for `seconds`.
void renderFrames(double height, double start, double seconds, double dpr = 1)
{
    QImage image(QSize(int(height * 1.5), int(height)) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (double e = start; e < start + seconds; e += 1.0 / 30) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        LogoMark::draw(painter, {0.3, 0.7}, height, e);
    }
}

TEST(LogoMarkTest, RunningFramesReuseTheirBlurredGlows)
{
    struct Case { double height; double dpr; };
    for (const Case c : {Case{24, 1}, Case{18, 2}, Case{86, 1.25}}) {
        const int before = LogoMark::glowBlurCount();
        renderFrames(c.height, 0, LogoMark::period);
        const int firstWave = LogoMark::glowBlurCount() - before;
        EXPECT_GT(firstWave, 0) << c.height;
        // The same wave again, and the same mark drawn elsewhere: nothing new.
        renderFrames(c.height, 10 * LogoMark::period, LogoMark::period);
        EXPECT_EQ(LogoMark::glowBlurCount() - before, firstWave) << c.height;
        // However long the run lasts, a node's glow is blurred at most once
        // per intensity step.
        renderFrames(c.height, 0.013, 15);
        EXPECT_LE(LogoMark::glowBlurCount() - before, 5 * 32) << c.height;
    }
}

struct PulseFixture : ::testing::Test {
    ManualTimeoutScheduler scheduler;
    UiClock clock{[this] { return scheduler.now(); }, &scheduler};
};

TEST_F(PulseFixture, StoppingEarlyFinishesTheFirstWave)
{
    FNodeMark mark(43, false, clock);
    EXPECT_EQ(mark.width(), 64);
    mark.setPulsing(true);
    EXPECT_TRUE(mark.holding());
    scheduler.advance(0.5);
    mark.setPulsing(false);
    ASSERT_TRUE(mark.elapsed());
    EXPECT_NEAR(*mark.elapsed(), 0.5, 1e-9);
    scheduler.advance(0.96);
    EXPECT_TRUE(mark.holding()) << "still finishing the wave at 1.46 s";
    scheduler.advance(0.02);
    EXPECT_FALSE(mark.holding());
    EXPECT_FALSE(mark.elapsed());
}

TEST_F(PulseFixture, ResumingWithinTheHoldKeepsTheWave)
{
    FNodeMark mark(43, false, clock);
    mark.setPulsing(true);
    scheduler.advance(0.5);
    mark.setPulsing(false);
    scheduler.advance(0.3);
    mark.setPulsing(true);  // cancels the pending rest
    scheduler.advance(5);
    EXPECT_TRUE(mark.holding());
    EXPECT_NEAR(*mark.elapsed(), 5.8, 1e-9) << "the wave continues from the first start";
    mark.setPulsing(false);  // past the first wave: rests at once
    scheduler.advance(0);
    EXPECT_FALSE(mark.holding());
}

TEST_F(PulseFixture, MadePulsingStartsOnFirstShow)
{
    FNodeMark mark(20, true, clock);
    EXPECT_FALSE(mark.holding());
    mark.show();
    EXPECT_TRUE(mark.holding());
    EXPECT_TRUE(mark.animating());
}

TEST_F(PulseFixture, HiddenMarkDrawsNoFrames)
{
    QWidget window;
    auto* mark = new FNodeMark(24, false, clock, &window);
    mark->setPulsing(true);
    EXPECT_TRUE(mark->holding());
    EXPECT_FALSE(mark->animating()) << "never shown";
    window.show();
    EXPECT_TRUE(mark->animating());
    window.hide();
    EXPECT_TRUE(mark->holding()) << "the wave keeps time while hidden";
    EXPECT_FALSE(mark->animating());
    scheduler.advance(2);
    window.show();
    EXPECT_TRUE(mark->animating());
    EXPECT_NEAR(*mark->elapsed(), 2, 1e-9);
    mark->hide();
    EXPECT_FALSE(mark->animating());
    mark->show();
    mark->setPulsing(false);
    scheduler.advance(0);
    EXPECT_FALSE(mark->animating()) << "at rest";
}

}  // namespace
