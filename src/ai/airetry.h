#pragma once

#include "engine/executionerror.h"
#include "platform/wallclock.h"

#include <algorithm>
#include <exception>
#include <stop_token>

// Whether a failure of an AI call is worth another attempt: a transport
// failure other than a time-out, or an API error for status 429 or 5xx (read
// from the error's status, or from its "HTTP <status>" text).
bool isRetryableAIFailure(std::exception_ptr failure);

// Whether the failure is a transfer the HTTP client cancelled (the caller's
// stop, or the client shut down as the application quits).
bool isCancelledAITransfer(std::exception_ptr failure);

// Runs `operation` up to `maxAttempts` times while it fails retryably,
// waiting 1 s, then 2 s, then 4 s between attempts on `clock`. A stop during
// a wait ends with ExecutionError::cancelled(); otherwise the last failure is
// passed on unchanged. A transfer cancelled without the caller's stop (the
// client shut down) is passed on at once: no attempt after it could go out.
template <typename Operation>
auto withAIRetry(int maxAttempts, const WallClock& clock, std::stop_token stop, Operation&& operation)
    -> decltype(operation())
{
    static constexpr double waits[] = { 1, 2, 4 };
    for (int counter = 0;;) {
        try {
            return operation();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (!isRetryableAIFailure(failure) || (!stop.stop_requested() && isCancelledAITransfer(failure)))
                throw;
            if (counter < maxAttempts - 1 && !clock.sleepFor(waits[std::min(counter, 2)], stop))
                throw ExecutionError::cancelled();
            ++counter;
            if (counter >= maxAttempts)
                throw;
        }
    }
}
