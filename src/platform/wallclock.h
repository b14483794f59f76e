#pragma once

#include <QDateTime>

#include <chrono>
#include <stop_token>

// The source of the current time for everything that is timed: windows of
// seconds, pacing of live runs, expiries, the stamps of saved records. The
// application passes a SystemClock; tests pass a manual clock and move it by
// hand.
//
// Two readings: now() is the wall time, which the user or the network may set
// back or forward at any moment; it only stamps what is stored and shown.
// monotonicNow() only ever moves forward with time itself: every interval,
// window, debounce, linger, expiry and retry the application measures is
// measured on it.
class WallClock {
public:
    virtual ~WallClock() = default;

    virtual QDateTime now() const = 0;

    // The monotonic clock (its origin means nothing): for comparing two
    // readings of it, never for a stamp. A change of the wall time never
    // moves it.
    virtual std::chrono::steady_clock::time_point monotonicNow() const;

    // The current time finer than now()'s whole milliseconds, for a remaining
    // time that must not read as the whole wait just after it began. A clock
    // without finer readings gives now().
    virtual std::chrono::system_clock::time_point preciseNow() const;

    // Blocks the calling thread until `seconds` have passed on this clock.
    // Returns false when `stop` was requested first (the wait then ends at
    // once). Waits never spin and never sleep in a loop.
    virtual bool sleepFor(double seconds, std::stop_token stop = {}) const = 0;
};

// The system's time; waits measure on the monotonic clock so that a change of
// the wall time does not stretch or cut a pause.
class SystemClock final : public WallClock {
public:
    // One instance serves the whole process; it holds no state.
    static const SystemClock& shared();

    QDateTime now() const override;
    std::chrono::system_clock::time_point preciseNow() const override;
    bool sleepFor(double seconds, std::stop_token stop = {}) const override;
};
