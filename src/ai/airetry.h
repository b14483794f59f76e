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

// Runs `operation` up to `maxAttempts` times while it fails retryably,
// waiting 1 s, then 2 s, then 4 s between attempts on `clock`. A stop during
// a wait ends with ExecutionError::cancelled(); otherwise the last failure is
// passed on unchanged.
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
            if (!isRetryableAIFailure(failure))
                throw;
            if (counter < maxAttempts - 1 && !clock.sleepFor(waits[std::min(counter, 2)], stop))
                throw ExecutionError::cancelled();
            ++counter;
            if (counter >= maxAttempts)
                throw;
        }
    }
}
