#include "platform/quitdeadline.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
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

void say(const char* text)
{
    // Plain writes: the thread that holds the logging lock may be the one
    // that is stuck.
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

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
    say("Ferrowisps: ");
    say(what);
    say(" did not end in time; the process ends now (the database is consistent; a run still going ends as "
        "interrupted at the next start)\n");
    ::_exit(0);
}

}  // namespace QuitDeadline
