#include "support/manualclock.h"

#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(ManualClock, SleepersWakeAtTheirDeadlineOrOnCancel)
{
    ManualClock clock;
    std::stop_source cancel;
    std::atomic<int> done { 0 };
    bool finished = false, cancelled = false;
    std::thread sleeper([&] { finished = clock.sleepFor(0.5); ++done; });
    std::thread stopped([&] { cancelled = !clock.sleepFor(100, cancel.get_token()); ++done; });
    ASSERT_TRUE(clock.waitForSleepers(2));
    clock.advance(0.4);
    EXPECT_EQ(done.load(), 0);
    cancel.request_stop();
    cancel.request_stop();
    stopped.join();
    EXPECT_TRUE(cancelled);
    clock.advance(0.1);
    sleeper.join();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(clock.sleepFor(1, cancel.get_token())) << "a stopped run does not wait at all";
}

TEST(SystemClock, CancelEndsAWaitAtOnce)
{
    SystemClock clock;
    std::stop_source cancel;
    std::thread stopper([&] { cancel.request_stop(); });
    EXPECT_FALSE(clock.sleepFor(3600, cancel.get_token()));
    stopper.join();
    EXPECT_TRUE(clock.sleepFor(0));
}

} // namespace
