#include "platform/quitdeadline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// Waits that run out together (the watchdog and a few stuck waits) end the
// process once, with one whole line that names one of them.
void runOutTogether()
{
    QuitDeadline::arm(std::chrono::milliseconds(20));
    std::vector<std::thread> waits;
    for (int i = 0; i < 8; ++i) {
        waits.emplace_back([] {
            std::mutex mutex;
            std::condition_variable never;
            std::unique_lock lock(mutex);
            QuitDeadline::waitOrEndAtQuit(never, lock, [] { return false; }, "a run that ignores its stop");
        });
    }
    for (auto& wait : waits)
        wait.join();
}

TEST(QuitDeadline, WaitsThatRunOutTogetherEndTheProcessWithOneWholeLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runOutTogether(), testing::ExitedWithCode(QuitDeadline::forcedEndStatus), testing::Truly([](const std::string& output) {
                    return count(output, "did not end in time") == 1 && count(output, "Ferrowisps: ") == 1
                           && (count(output, "Ferrowisps: the quit did not end in time; the process ends now") == 1
                               || count(output, "Ferrowisps: a run that ignores its stop did not end in time; the "
                                                "process ends now")
                                      == 1);
                }));
}

// A termination signal starts the deadline in its own path: with the thread
// that would handle the quit held for good (it never gets to the event), the
// process still ends at the deadline, and not as a success.
TEST(QuitDeadline, ASignalStartsTheDeadlineWhileTheMainThreadIsHeld)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitDeadline::armOnSignals(std::chrono::milliseconds(20), {SIGTERM}, -1);
            ::raise(SIGTERM);
            for (;;)
                ::pause();
        },
        testing::ExitedWithCode(QuitDeadline::forcedEndStatus), testing::HasSubstr("the quit did not end in time"));
}

}  // namespace
