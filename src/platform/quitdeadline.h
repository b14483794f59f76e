#pragma once

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <optional>

// The quit's own limit. Once the application has been asked to quit, the
// process ends within the limit whatever still waits: a wait at quit that has
// not ended by then (a worker stuck on a service that does not answer, a node
// that ignores its stop, a host name still being looked up) ends the process
// where it is. The database stays consistent through an end at any point (a
// transaction under way is rolled back when it is next opened), and a run
// left "running" ends as interrupted at the next start.
namespace QuitDeadline {

// The exit status of a process the deadline ends: a forced end is not a
// success (what a session manager or a service supervisor reads), and says
// which limit ran out the way timeout(1) does.
inline constexpr int forcedEndStatus = 124;

// Starts the deadline when one of `stopSignals` arrives, in the signal's own
// path: the handler wakes a thread of the watch's own, which arms the
// deadline at once, whatever the main thread is doing (busy, or stuck for
// good). The handler also writes one byte to `alsoWake` (the event loop's
// end of a pipe, so the quit's steps run), unless it is negative. Call once,
// at start.
void armOnSignals(std::chrono::milliseconds limit, std::initializer_list<int> stopSignals, int alsoWake);

// Starts the watch on the first call, from any thread; later calls change
// nothing. Gives the deadline.
std::chrono::steady_clock::time_point arm(std::chrono::milliseconds limit);
// The deadline once armed.
std::optional<std::chrono::steady_clock::time_point> deadline();
// Ends the process now, saying which wait ran out. For a wait that reaches
// the deadline; never returns.
[[noreturn]] void endProcessNow(const char* what);

// Waits on `condition` (with `lock` held) until `done()`. Once a quit is
// armed, no longer than its deadline: past it the process ends, naming
// `what`. Before a quit, the wait has no limit of its own.
template <typename Lock, typename Done>
void waitOrEndAtQuit(std::condition_variable& condition, Lock& lock, Done done, const char* what)
{
    const auto quit = deadline();
    if (!quit) {
        condition.wait(lock, done);
        return;
    }
    if (!condition.wait_until(lock, *quit, done))
        endProcessNow(what);
}

}  // namespace QuitDeadline
