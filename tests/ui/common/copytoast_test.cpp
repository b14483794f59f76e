#include "ui/common/copytoastmanager.h"

#include "support/manualtimeoutscheduler.h"

#include <QSignalSpy>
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
    scheduler.advance(1.5);
    EXPECT_FALSE(overlay.isVisible());
}

}  // namespace
