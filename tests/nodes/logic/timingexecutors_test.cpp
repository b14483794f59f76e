#include "engine/aiexecutionerror.h"
#include "engine/executionerror.h"
#include "logictestkit.h"
#include "nodes/logic/delayexecutor.h"
#include "model/formatduration.h"
#include "nodes/logic/logexecutor.h"
#include "nodes/logic/timerexecutor.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

TEST(TimerExecutor, StartStamps)
{
    LogicRun run;
    run.clock.set(QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2, 417), Qt::UTC));
    TimerExecutor executor;
    const Payload input({ { "_timer_Timer 1", PayloadValue::string("earlier") } });
    EXPECT_EQ(run.payloadOf(executor, LogicRun::node("utility.timer"), input),
              Payload({ { "_timer_Timer 1", PayloadValue::string("2025-03-04T09:15:02.417Z") },
                        { "timerName", PayloadValue::string("Timer 1") } }));
    EXPECT_EQ(run.payloadOf(executor, LogicRun::node("utility.timer", { { "timerName", "" } }), {}).data.value("_timer_"),
              PayloadValue::string("2025-03-04T09:15:02.417Z"));
    EXPECT_TRUE(run.annotations().isEmpty());
}

struct Stopped {
    Payload payload;
    QString failure;
    QList<std::optional<QString>> annotations;
};

Stopped stop(const AnyCodable::Map& config, const Payload& input, double secondsLater = 1.5)
{
    LogicRun run;
    run.clock.set(QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2, 417), Qt::UTC));
    run.clock.advance(secondsLater);
    TimerExecutor executor;
    try {
        return { run.payloadOf(executor, LogicRun::node("utility.timer", config), input), {}, run.annotations() };
    } catch (const AIExecutionError& error) {
        return { {}, error.textualForm(), run.annotations() };
    }
}

TEST(TimerExecutor, StopMeasuresFromTheStamp)
{
    const PayloadValue stamp = PayloadValue::string("2025-03-04T09:15:02.417Z");
    struct Case {
        const char* name;
        AnyCodable::Map config;
        Payload input;
        QString name_;
    };
    const Case cases[] = {
        { "no name finds the only timer", { { "mode", "stop" } }, Payload({ { "_timer_lap", stamp } }), "lap" },
        { "any mode but start stops", { { "mode", "Start" }, { "timerName", "a" } }, Payload({ { "_timer_a", stamp } }), "a" },
        { "stopTimerName wins", { { "mode", "stop" }, { "timerName", "a" }, { "stopTimerName", "b" } },
          Payload({ { "_timer_a", PayloadValue::string("2025-03-04T09:15:00.000Z") }, { "_timer_b", stamp } }), "b" },
        // A name holding a point is found by its exact key.
        { "a dotted name", { { "mode", "stop" }, { "timerName", "a.b" } }, Payload({ { "_timer_a.b", stamp } }), "a.b" },
        { "a stamp without fraction", { { "mode", "stop" }, { "timerName", "t" } },
          Payload({ { "_timer_t", PayloadValue::string("2025-03-04T09:15:02Z") } }), "t" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stopped stopped = stop(c.config, c.input);
        ASSERT_EQ(stopped.failure, "");
        const QString key = "_timer_" + c.name_;
        const double expectedMs = c.input.data.value(key).text().endsWith("02Z") ? 1917 : 1500;
        EXPECT_EQ(stopped.payload.data.value("durationMs"), PayloadValue::number(expectedMs));
        EXPECT_EQ(stopped.payload.data.value("timerName"), PayloadValue::string(c.name_));
        EXPECT_EQ(stopped.payload.data.value(key), c.input.data.value(key));
        const QString formatted = formatDuration(std::int64_t(expectedMs));
        EXPECT_EQ(stopped.payload.data.value("durationFormatted"), PayloadValue::string(formatted));
        EXPECT_EQ(stopped.annotations, QList<std::optional<QString>> { formatted });
    }
    // A path still reaches a stamp kept inside an object.
    const Stopped nested = stop({ { "mode", "stop" }, { "timerName", "a.b" } },
                                Payload({ { "_timer_a", PayloadValue::json({ { "b", stamp } }) } }));
    EXPECT_EQ(nested.payload.data.value("durationMs"), PayloadValue::number(1500));
    // A start in the future gives a negative count.
    EXPECT_EQ(stop({ { "mode", "stop" } }, Payload({ { "_timer_x", stamp } }), -2).payload.data.value("durationMs"),
              PayloadValue::number(-2000));
}

TEST(TimerExecutor, StopFailures)
{
    const QString neverStarted = "apiError(\"Timer 'lap' was never started. Add a Timer (Start) node with the same "
                                 "name upstream.\")";
    struct Case {
        const char* name;
        AnyCodable::Map config;
        Payload input;
        QString failure;
    };
    const Case cases[] = {
        { "no name and no stamp", { { "mode", "stop" } }, Payload({ { "x", PayloadValue::number(1) } }),
          "apiError(\"No timer name configured. Select a Timer (Start) to stop.\")" },
        { "no stamp for the name", { { "mode", "stop" }, { "timerName", "lap" } }, {}, neverStarted },
        { "a stamp that is no date", { { "mode", "stop" }, { "timerName", "lap" } },
          Payload({ { "_timer_lap", PayloadValue::string("yesterday") } }), neverStarted },
        { "a date without zone", { { "mode", "stop" }, { "timerName", "lap" } },
          Payload({ { "_timer_lap", PayloadValue::string("2025-03-04T09:15:02.417") } }), neverStarted },
        { "a stamp without text form", { { "mode", "stop" }, { "timerName", "lap" } },
          Payload({ { "_timer_lap", PayloadValue::null() } }), neverStarted },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stopped stopped = stop(c.config, c.input);
        EXPECT_EQ(stopped.failure, c.failure);
        EXPECT_TRUE(stopped.annotations.isEmpty());
    }
    EXPECT_EQ(AIExecutionError::apiError("x").errorDescription(), "AI API error: x");
}

TEST(LogExecutor, OneLinePerPayload)
{
    struct Case {
        Payload payload;
        QString line;
    };
    const Case cases[] = {
        { {}, "[Log] (empty)" },
        { Payload({ { "a", PayloadValue::string("x") } }), "[Log] a: x" },
        { Payload({ { "a", PayloadValue::string("two\nlines") }, { "_b", PayloadValue::number(2) } }),
          "[Log] _b: 2, a: two\nlines" },
        { Payload({ { "auth", PayloadValue::string("Bearer abcdefghijklmnop") } }), "[Log] auth: Bearer " },
        { Payload({ { "auth", PayloadValue::string("basic abcdefghijklmnop") } }), "[Log] auth: basic " },
        { Payload({ { "auth", PayloadValue::string("BASIC abcdefghijklmnop") } }), "[Log] auth: BASIC " },
        { Payload({ { "auth", PayloadValue::string("Basic\tabcdefghijklmnop") } }), "[Log] auth: Basic\t" },
        { Payload({ { "password", PayloadValue::string("abcdefghijklmnop") } }), "[Log] password: ********" },
    };
    for (const Case& c : cases) {
        LogicRun run;
        LogExecutor executor;
        testing::internal::CaptureStdout();
        const Payload output = run.payloadOf(executor, LogicRun::node("utility.log"), c.payload);
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_EQ(output, c.payload);
        if (c.payload.data.contains("auth") || c.payload.data.contains("password")) {
            EXPECT_TRUE(printed.startsWith(c.line)) << printed.toStdString();
            EXPECT_FALSE(printed.contains("abcdefghijklmnop")) << "a credential printed in the clear: " << printed.toStdString();
        } else {
            EXPECT_EQ(printed, c.line + "\n");
        }
    }
}

TEST(DelayExecutor, CountsDownOnTheClockAndClears)
{
    LogicRun run;
    DelayExecutor executor;
    const Payload input({ { "k", PayloadValue::string("v") } });
    run.clock.setReadingStep(std::chrono::microseconds(1));
    const WorkflowNodeData node = LogicRun::node("action.delay", { { "seconds", 0.3 } });
    auto waited = std::async(std::launch::async, [&] { return run.payloadOf(executor, node, input); });
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run.clock.advanceToNextDeadline());
    EXPECT_EQ(waited.get(), input);
    EXPECT_EQ(run.annotations(),
              (QList<std::optional<QString>> { QString("299ms"), QString("199ms"), QString("99ms"), std::nullopt }));
}

TEST(DelayExecutor, SecondsSetting)
{
    struct Case {
        const char* name;
        AnyCodable::Map config;
        int sleeps;
        std::optional<QString> first;
    };
    const Case cases[] = {
        // The remaining time is measured after the wait began, so the first
        // text is just under the whole wait, truncated.
        { "default one second", {}, 10, "999ms" },
        { "an integer", { { "seconds", 2 } }, 20, "2.0s" },
        { "a text counts as absent", { { "seconds", "2" } }, 10, "999ms" },
        { "a twentieth", { { "seconds", 0.05 } }, 1, "49ms" },
        { "zero ends at once", { { "seconds", 0 } }, 0, std::nullopt },
        { "negative ends at once", { { "seconds", -3 } }, 0, std::nullopt },
        { "a minute and a half", { { "seconds", 90 } }, 900, "1m 29s" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogicRun run;
        run.clock.setReadingStep(std::chrono::microseconds(1));
        DelayExecutor executor;
        const WorkflowNodeData node = LogicRun::node("action.delay", c.config);
        auto waited = std::async(std::launch::async, [&] { return run.payloadOf(executor, node, {}); });
        for (int i = 0; i < c.sleeps; ++i)
            ASSERT_TRUE(run.clock.advanceToNextDeadline());
        waited.get();
        EXPECT_EQ(run.clock.totalSleeps(), c.sleeps);
        ASSERT_FALSE(run.annotations().isEmpty());
        EXPECT_EQ(run.annotations().first(), c.first);
        EXPECT_EQ(run.annotations().last(), std::nullopt);
    }
}

TEST(DelayExecutor, StopEndsTheWaitAndKeepsTheCountdown)
{
    LogicRun run;
    DelayExecutor executor;
    const WorkflowNodeData node = LogicRun::node("action.delay", { { "seconds", 30 } });
    auto waited = std::async(std::launch::async, [&] { run.run(executor, node, {}); });
    ASSERT_TRUE(run.clock.waitForSleepers(1));
    run.context.cancel();
    try {
        waited.get();
        ADD_FAILURE() << "the wait ended without an error";
    } catch (const ExecutionError& error) {
        EXPECT_EQ(error.errorCase(), ExecutionError::Case::Cancelled);
    }
    EXPECT_EQ(run.annotations(), QList<std::optional<QString>> { QString("30.0s") });
}

} // namespace
