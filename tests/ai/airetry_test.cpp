#include "ai/aiexecutionerror.h"
#include "ai/airetry.h"

#include "support/manualclock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::exception_ptr failureOf(const std::function<void()>& thrower)
{
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

} // namespace

TEST(AIRetry, WhichFailuresAreRetried)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        bool retried;
    };
    const auto api = [](QString text, std::optional<int> status = std::nullopt) {
        return [text, status] { throw AIExecutionError::apiError(text, status); };
    };
    const auto transport = [](HttpError::Kind kind) { return [kind] { throw AITransportError(HttpError { kind, "x" }); }; };
    const Case cases[] = {
        { "503 text", api("HTTP 503: Request failed"), true },
        { "429 text", api("HTTP 429: Request failed"), true },
        { "500", api("HTTP 500"), true },
        { "999", api("HTTP 999"), true },
        { "4291 reads 429", api("HTTP 4291"), true },
        { "404", api("HTTP 404: Request failed"), false },
        { "499", api("HTTP 499"), false },
        { "single digit", api("HTTP 5"), false },
        { "letters", api("HTTP abc"), false },
        { "nothing after", api("HTTP "), false },
        { "lower case", api("http 503"), false },
        { "blank before", api(" HTTP 503"), false },
        { "a JSON message with status 429", api("Rate limit reached for gpt-4o", 429), true },
        { "a JSON message with status 400", api("Bad request", 400), false },
        { "a JSON message with status 502", api("upstream", 502), true },
        { "timed out", transport(HttpError::Kind::TimedOut), false },
        { "cannot connect", transport(HttpError::Kind::CannotConnect), true },
        { "connection lost", transport(HttpError::Kind::ConnectionLost), true },
        { "other AI case", [] { throw AIExecutionError::noProvider(); }, false },
        { "not JSON", [] { throw AIReplyFormatError("bad"); }, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRetryableAIFailure(failureOf(c.thrower)), c.retried) << c.name;
}

TEST(AIRetry, WaitsOneThenTwoSecondsOnTheClock)
{
    ManualClock clock;
    int calls = 0;
    QString result;
    std::thread worker([&] {
        result = withAIRetry(3, clock, {}, [&]() -> QString {
            if (++calls < 3)
                throw AIExecutionError::apiError("HTTP 503: busy");
            return QStringLiteral("done");
        });
    });
    QList<qint64> waits;
    for (int i = 0; i < 2; ++i) {
        const QDateTime before = clock.now();
        ASSERT_TRUE(clock.advanceToNextDeadline());
        waits.append(before.msecsTo(clock.now()));
    }
    worker.join();
    EXPECT_EQ(result, "done");
    EXPECT_EQ(waits, (QList<qint64> { 1000, 2000 }));
}

TEST(AIRetry, PassesOnTheLastFailureAndNeverWaitsForATimeOut)
{
    ManualClock clock;
    int calls = 0;
    const auto timeout = [&]() -> int { ++calls; throw AITransportError(HttpError { HttpError::Kind::TimedOut, "slow" }); };
    EXPECT_THROW(withAIRetry(3, clock, {}, timeout), AITransportError);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clock.totalSleeps(), 0);

    calls = 0;
    std::exception_ptr thrown;
    std::thread worker([&] {
        try {
            withAIRetry(3, clock, {}, [&]() -> int { ++calls; throw AITransportError(HttpError { HttpError::Kind::CannotConnect, "no" }); });
        } catch (...) {
            thrown = std::current_exception();
        }
    });
    ASSERT_TRUE(clock.advanceToNextDeadline());
    ASSERT_TRUE(clock.advanceToNextDeadline());
    worker.join();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(clock.totalSleeps(), 2);
    EXPECT_THROW(std::rethrow_exception(thrown), AITransportError);

    calls = 0;
    EXPECT_THROW(withAIRetry(1, clock, {}, [&]() -> int { ++calls; throw AIExecutionError::apiError("HTTP 500"); }), AIExecutionError);
    EXPECT_EQ(calls, 1);
}

TEST(AIRetry, ACancelDuringAWaitEndsAsCancelled)
{
    ManualClock clock;
    std::stop_source cancel;
    std::optional<ExecutionError> error;
    std::thread worker([&] {
        try {
            withAIRetry(3, clock, cancel.get_token(), []() -> int { throw AIExecutionError::apiError("HTTP 429"); });
        } catch (const ExecutionError& e) {
            error = e;
        }
    });
    ASSERT_TRUE(clock.waitForSleepers(1));
    cancel.request_stop();
    worker.join();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->errorCase(), ExecutionError::Case::Cancelled);
}

// A transfer the HTTP client cancelled by itself (shut down as the
// application quits) is not tried again: no attempt after it could go out,
// and a wait would only hold the quit. One the caller's stop cancelled still
// ends as cancelled.
TEST(AIRetry, ATransferTheClientCancelledIsNotTriedAgain)
{
    ManualClock clock;
    int calls = 0;
    const auto cancelled = [&]() -> int {
        ++calls;
        throw AITransportError(HttpError { HttpError::Kind::Cancelled, "The request was cancelled" });
    };
    // On a thread of its own: a retry would sleep on the manual clock, which
    // the test then moves on rather than hang.
    std::atomic<bool> done = false;
    bool passedOn = false;
    std::thread worker([&] {
        try {
            withAIRetry(3, clock, {}, cancelled);
        } catch (const AITransportError&) {
            passedOn = true;
        }
        done = true;
    });
    while (!done && clock.sleepers() == 0)
        std::this_thread::yield();
    const bool slept = clock.totalSleeps() > 0;
    while (!done)
        clock.advanceToNextDeadline(std::chrono::milliseconds(100));
    worker.join();
    EXPECT_FALSE(slept) << "waited to try again";
    EXPECT_TRUE(passedOn);
    EXPECT_EQ(calls, 1);

    std::stop_source stop;
    stop.request_stop();
    calls = 0;
    try {
        withAIRetry(3, clock, stop.get_token(), cancelled);
        ADD_FAILURE() << "no result";
    } catch (const ExecutionError& error) {
        EXPECT_EQ(error.errorCase(), ExecutionError::Case::Cancelled);
    }
    EXPECT_EQ(calls, 1);
}
