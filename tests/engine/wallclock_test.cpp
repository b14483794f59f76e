#include "engine/cancellation.h"
#include "support/manualclock.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(ManualClock, SleepersWakeAtTheirDeadlineOrOnCancel)
{
    ManualClock clock;
    Cancellation cancel;
    std::atomic<int> done { 0 };
    bool finished = false, cancelled = false;
    std::thread sleeper([&] { finished = clock.sleepFor(0.5); ++done; });
    std::thread stopped([&] { cancelled = !clock.sleepFor(100, &cancel); ++done; });
    ASSERT_TRUE(clock.waitForSleepers(2));
    clock.advance(0.4);
    EXPECT_EQ(done.load(), 0);
    cancel.cancel();
    cancel.cancel();
    stopped.join();
    EXPECT_TRUE(cancelled);
    clock.advance(0.1);
    sleeper.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(clock.sleepFor(1, &cancel)) << "a stopped run does not wait at all";
}

TEST(SystemClock, CancelEndsAWaitAtOnce)
{
    SystemClock clock;
    Cancellation cancel;
    std::thread stopper([&] { cancel.cancel(); });
    EXPECT_FALSE(clock.sleepFor(3600, &cancel));
    stopper.join();
    EXPECT_TRUE(clock.sleepFor(0));
}

} // namespace
