#include "platform/wallclock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

std::chrono::system_clock::time_point WallClock::preciseNow() const
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(now().toMSecsSinceEpoch()));
}

std::chrono::steady_clock::time_point WallClock::monotonicNow() const
{
    return std::chrono::steady_clock::now();
}

const SystemClock& SystemClock::shared()
{
    static const SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

std::chrono::system_clock::time_point SystemClock::preciseNow() const
{
    return std::chrono::system_clock::now();
}

bool SystemClock::sleepFor(double seconds, std::stop_token stop) const
{
    if (stop.stop_requested())
        return false;
    if (!(seconds > 0))
        return true;
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Only a stop request or the deadline ends the wait.
    woken.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}
