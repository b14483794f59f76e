#include "nodes/logic/mathexecutor.h"

#include "engine/executionerror.h"
#include "logictestkit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QString failureOf(const AnyCodable::Map& config, const Payload& input)
{
    LogicRun run;
    MathExecutor executor;
    try {
        run.run(executor, LogicRun::node("transformer.math", config), input);
    } catch (const ExecutionError& error) {
        EXPECT_EQ(error.exitCode(), 1);
        return error.message();
    }
    return "no failure";
}

QString notArithmetic(const QString& expression)
{
    return "Math expression is not valid arithmetic: '" + expression
        + "'. The Math node only accepts numbers and + - * / % ( ) \u2014 check that the upstream values feeding it "
          "are numeric.";
}

TEST(MathExecutor, ResultsAndPrecision)
{
    struct Case {
        const char* name;
        AnyCodable::Map config;
        double expected;
    };
    const Case cases[] = {
        { "placeholders arrive as text", { { "expression", "{{n}} * 2" } }, 10 },
        { "two places", { { "expression", "3.14159" }, { "precision", 2 } }, 3.14 },
        { "two places, negative", { { "expression", "-3.14159" }, { "precision", 2.0 } }, -3.14 },
        { "halves away from zero", { { "expression", "2.5" }, { "precision", 0 } }, 3 },
        { "negative halves too", { { "expression", "-2.5" }, { "precision", 0 } }, -3 },
        { "a negative precision leaves the value", { { "expression", "1 / 3" }, { "precision", -1 } }, 1.0 / 3.0 },
        { "a precision in text is absent", { { "expression", "1 / 3" }, { "precision", "2" } }, 1.0 / 3.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogicRun run;
        MathExecutor executor;
        const Payload output = run.payloadOf(executor, LogicRun::node("transformer.math", c.config),
                                             Payload({ { "n", PayloadValue::number(5) } }));
        EXPECT_DOUBLE_EQ(output.data.value("result").numberData(), c.expected);
        EXPECT_EQ(output.data.value("n"), PayloadValue::number(5));
    }
}

// Precision past what a double holds changes nothing: 10^400 is infinite and
// used to turn every result into NaN, and scaling by 10^20 and back is not exact.
TEST(MathExecutor, APrecisionBeyondADoublesDigitsKeepsTheValue)
{
    struct Case {
        const char* expression;
        double precision;
        double expected;
    };
    const Case cases[] = {
        { "3.14159", 400, 3.14159 },
        { "-3.14159", 400, -3.14159 },
        { "0.1", 20, 0.1 },
        { "1 / 3", 17, 1.0 / 3.0 },
        { "123456789012.5", 10, 123456789012.5 },
        { "123456789 * 123456789 * 123456789 * 123456789", 290, 123456789.0 * 123456789 * 123456789 * 123456789 },
        { "2", 308.5, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        LogicRun run;
        MathExecutor executor;
        const Payload output = run.payloadOf(
            executor, LogicRun::node("transformer.math", { { "expression", c.expression }, { "precision", c.precision } }),
            {});
        EXPECT_EQ(output.data.value("result").numberData(), c.expected);
    }
}

TEST(MathExecutor, OutputKeyReplacesAndKeepsTheRest)
{
    LogicRun run;
    MathExecutor executor;
    const Payload output = run.payloadOf(
        executor, LogicRun::node("transformer.math", { { "expression", "1 + 1" }, { "outputKey", "total" } }),
        Payload({ { "total", PayloadValue::string("old") }, { "other", PayloadValue::boolean(true) } }));
    EXPECT_EQ(output, Payload({ { "total", PayloadValue::number(2) }, { "other", PayloadValue::boolean(true) } }));
}

TEST(MathExecutor, FailuresQuoteTheFilledExpression)
{
    EXPECT_EQ(failureOf({ { "expression", "{{n}} * 2" } }, Payload({ { "n", PayloadValue::string("abc") } })),
              notArithmetic("abc * 2"));
    EXPECT_EQ(failureOf({ { "expression", "{{n}} * 2" } }, {}), notArithmetic(" * 2"));
    EXPECT_EQ(failureOf({}, {}), notArithmetic(""));
    EXPECT_EQ(failureOf({ { "expression", 42 } }, {}), notArithmetic(""));
    EXPECT_EQ(failureOf({ { "expression", "1 / 0" } }, {}), notArithmetic("1 / 0"));
}

} // namespace
