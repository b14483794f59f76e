#include "ui/common/copytoastmanager.h"

#include "support/manualtimeoutscheduler.h"

#include <QSignalSpy>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct ToastFixture : ::testing::Test {
    ManualTimeoutScheduler scheduler;
    CopyToastManager manager{UiClock{[this] { return scheduler.now(); }, &scheduler}};
};

TEST_F(ToastFixture, HidesOneAndAHalfSecondsAfterTheLastCopy)
{
    QSignalSpy spy(&manager, &CopyToastManager::isVisibleChanged);
    manager.show();
    EXPECT_TRUE(manager.isVisible());
    scheduler.advance(1.0);
    manager.show();  // a second copy while it is up
    EXPECT_EQ(spy.count(), 1) << "no second announcement while visible";
    scheduler.advance(1.49);
    EXPECT_TRUE(manager.isVisible()) << "2.49 s after the first copy";
    scheduler.advance(0.02);
    EXPECT_FALSE(manager.isVisible());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ToastFixture, OverlayFollowsTheSwitchAndTakesNoClicks)
{
    QWidget window;
    window.resize(1200, 700);
    CopyToastOverlay overlay(manager, &window);
    window.show();
    EXPECT_FALSE(overlay.isVisible());
    manager.show();
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_NEAR(overlay.geometry().center().x(), 600, 1);
    overlay.transition()->setCurrentTime(ToastSpring::durationMs);
    scheduler.advance(1.5);
    EXPECT_TRUE(overlay.isVisible()) << "still moving out";
    overlay.transition()->setCurrentTime(ToastSpring::durationMs);
    EXPECT_FALSE(overlay.isVisible());
}

TEST(ToastSpringTest, CriticallyDampedWithoutOvershoot)
{
    // x(t) = 1 − (1 + ωt)e^(−ωt), ω = 2π / 0.3
    struct Case { double seconds; double position; };
    const Case cases[] = {{0, 0}, {0.05, 0.2816}, {0.15, 0.8210}, {0.3, 0.9864}, {0.45, 0.99916}};
    for (const Case& c : cases)
        EXPECT_NEAR(ToastSpring::position(c.seconds), c.position, 1e-4) << c.seconds;

    const QEasingCurve curve = ToastSpring::easingCurve();
    EXPECT_EQ(curve.valueForProgress(0), 0);
    EXPECT_EQ(curve.valueForProgress(1), 1);
    double previous = 0;
    for (int step = 1; step <= 100; ++step) {
        const double value = curve.valueForProgress(step / 100.0);
        EXPECT_GE(value, previous) << step;
        EXPECT_LE(value, 1.0) << step;
        previous = value;
    }
}

TEST_F(ToastFixture, OverlayMovesInAndOutOnTheSpring)
{
    QWidget window;
    window.resize(1200, 700);
    CopyToastOverlay overlay(manager, &window);
    window.show();
    const int rest = CopyToastOverlay::topInset - 10;
    QVariantAnimation& transition = *overlay.transition();

    manager.show();
    ASSERT_EQ(transition.state(), QAbstractAnimation::Running);
    transition.setCurrentTime(0);
    EXPECT_EQ(overlay.presence(), 0);
    EXPECT_LE(overlay.geometry().bottom(), 0) << "starts above the top edge";
    transition.setCurrentTime(150);
    const double atHalfResponse = ToastSpring::position(0.15) / ToastSpring::position(0.45);
    EXPECT_NEAR(overlay.presence(), atHalfResponse, 1e-3);
    EXPECT_LT(overlay.y(), rest);
    EXPECT_GT(overlay.y(), -overlay.height());
    transition.setCurrentTime(ToastSpring::durationMs);
    EXPECT_EQ(transition.state(), QAbstractAnimation::Stopped);
    EXPECT_EQ(overlay.presence(), 1);
    EXPECT_EQ(overlay.y(), rest);

    // Hidden midway out, then copied again: it turns back from where it is.
    scheduler.advance(CopyToastManager::visibleSeconds);
    transition.setCurrentTime(150);
    const double partWay = overlay.presence();
    EXPECT_NEAR(partWay, 1 - atHalfResponse, 1e-3);
    manager.show();
    transition.setCurrentTime(0);
    EXPECT_NEAR(overlay.presence(), partWay, 1e-9) << "no jump";
    transition.setCurrentTime(ToastSpring::durationMs);
    EXPECT_EQ(overlay.presence(), 1);
    EXPECT_TRUE(overlay.isVisible());
}

}  // namespace
