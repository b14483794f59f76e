#include "engine/wallclock.h"

#include "engine/cancellation.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

bool SystemClock::sleepFor(double seconds, const Cancellation* cancel) const
{
    if (cancel && cancel->isCancelled())
        return false;
    if (!(seconds > 0))
        return true;
    std::mutex mutex;
    std::condition_variable woken;
    bool stop = false;
    Cancellation::Subscription subscription;
    if (cancel) {
        subscription = cancel->subscribe([&] {
            std::lock_guard lock(mutex);
            stop = true;
            woken.notify_all();
        });
    }
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock lock(mutex);
    woken.wait_until(lock, deadline, [&] { return stop; });
    return !stop;
}
