#include "platform/quitdeadline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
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

// The signal handler's two wakes: the watch thread's pipe and the caller's.
int g_watchPipe[2] = {-1, -1};
int g_alsoWake = -1;

void onTerminationSignal(int)
{
    // Only async-signal-safe work here: two writes. A full pipe means a wake
    // is already on its way.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t watch = ::write(g_watchPipe[1], &byte, 1);
    if (g_alsoWake >= 0)
        [[maybe_unused]] ssize_t wake = ::write(g_alsoWake, &byte, 1);
    errno = saved;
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

void armOnSignals(std::chrono::milliseconds limit, std::initializer_list<int> stopSignals, int alsoWake)
{
    if (::pipe2(g_watchPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // The watch thread's end blocks; the handler's end never does.
    ::fcntl(g_watchPipe[0], F_SETFL, ::fcntl(g_watchPipe[0], F_GETFL) & ~O_NONBLOCK);
    g_alsoWake = alsoWake;
    std::thread([limit] {
        char byte;
        ssize_t got;
        do
            got = ::read(g_watchPipe[0], &byte, 1);
        while (got < 0 && errno == EINTR);
        if (got == 1)
            arm(limit);
    }).detach();
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : stopSignals)
        sigaction(signal, &action, nullptr);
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
    ::_exit(forcedEndStatus);
}

}  // namespace QuitDeadline
