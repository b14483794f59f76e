#pragma once

#include <QDateTime>

class Cancellation;

// The source of the current time for everything that is timed: windows of
// seconds, pacing of live runs, expiries. The application passes a
// SystemClock; tests pass a manual clock and move it by hand.
class WallClock {
public:
    virtual ~WallClock() = default;

    virtual QDateTime now() const = 0;

    // Blocks the calling thread until `seconds` have passed on this clock.
    // Returns false when `cancel` was set first (the wait then ends at once).
    // Waits never spin and never sleep in a loop.
    virtual bool sleepFor(double seconds, const Cancellation* cancel = nullptr) const = 0;
};

// The system's time; waits measure on the monotonic clock so that a change of
// the wall time does not stretch or cut a pause.
class SystemClock final : public WallClock {
public:
    QDateTime now() const override;
    bool sleepFor(double seconds, const Cancellation* cancel = nullptr) const override;
};
