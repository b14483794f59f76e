#pragma once

#include "platform/timeoutscheduling.h"

#include <functional>
#include <memory>

// The time source and timer of short-lived interface effects (the copy toast,
// the logo's pulse). The application uses the monotonic clock and Qt timers;
// tests pass a manual scheduler and its clock, so no test waits for time.
struct UiClock {
    std::function<double()> now;      // seconds on a monotonic scale
    TimeoutScheduling* scheduler;     // never null

    // The monotonic clock and one Qt timer scheduler living on the main thread.
    static UiClock system();
};
