#include "platform/quitdeadline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

struct Watch {
    std::mutex mutex;
    std::condition_variable never;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Never destroyed: the watching thread may outlive main().
Watch& watch()
{
    static Watch* shared = new Watch;
    return *shared;
}

// Set by the first wait that runs out; the others only wait for the end.
std::atomic_flag g_ending = ATOMIC_FLAG_INIT;

}  // namespace

namespace QuitDeadline {

std::chrono::steady_clock::time_point arm(std::chrono::milliseconds limit)
{
    Watch& shared = watch();
    std::lock_guard lock(shared.mutex);
    if (shared.deadline)
        return *shared.deadline;
    const auto until = std::chrono::steady_clock::now() + limit;
    shared.deadline = until;
    std::thread([&shared, until] {
        std::unique_lock wait(shared.mutex);
        // Nothing notifies: the wait ends at the deadline (a spurious wake
        // waits again).
        shared.never.wait_until(wait, until, [until] { return std::chrono::steady_clock::now() >= until; });
        wait.unlock();
        endProcessNow("the quit");
    }).detach();
    return until;
}

std::optional<std::chrono::steady_clock::time_point> deadline()
{
    Watch& shared = watch();
    std::lock_guard lock(shared.mutex);
    return shared.deadline;
}

void endProcessNow(const char* what)
{
    // Several waits reach the deadline at once: the first says why and ends
    // the process; the others say nothing, so the line stays whole.
    if (g_ending.test_and_set()) {
        for (;;)
            ::pause();
    }
    // One plain write of the whole line: the thread that holds the logging
    // lock may be the one that is stuck.
    char line[512];
    const int length = std::snprintf(line, sizeof line,
                                     "Ferrowisps: %s did not end in time; the process ends now (the database is "
                                     "consistent; a run still going ends as interrupted at the next start)\n",
                                     what);
    if (length > 0)
        [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line, std::min<size_t>(size_t(length), sizeof line - 1));
    ::_exit(0);
}

}  // namespace QuitDeadline
