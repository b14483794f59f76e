#include "nodes/logic/arithmeticevaluator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ArithmeticEvaluator, Grammar)
{
    struct Case {
        QString expression;
        double expected;
    };
    const Case cases[] = {
        { "2 + 3 * 4", 14 },       { "(2 + 3) * 4", 20 },    { "10 - 4 - 3", 3 },     { "8 / 2 / 2", 2 },
        { "-2 * 3", -6 },          { "2 - -3", 5 },          { "--5", 5 },            { "+-+5", -5 },
        { "7 % 3", 1 },            { "-7 % 3", -1 },         { "7 % -3", 1 },         { "5.5 % 2", 1.5 },
        { "1.", 1 },               { ".5", 0.5 },            { "0 * 1 / 4", 0 },      { " \t\n 42 \r\n", 42 },
        { "((((1))))", 1 },        { "2*3%4", 2 },           { "1 - 2 + 3", 2 },      { "-(2 + 3)", -5 },
        { "\u00a01\u2003+\u20282", 3 }, // Unicode white space, line separator included
    };
    for (const Case& c : cases) {
        const auto value = ArithmeticEvaluator::evaluate(c.expression);
        ASSERT_TRUE(value.has_value()) << c.expression.toStdString() << ": " << value.error().message.toStdString();
        EXPECT_DOUBLE_EQ(*value, c.expected) << c.expression.toStdString();
    }
    EXPECT_TRUE(std::isinf(*ArithmeticEvaluator::evaluate(QString(400, u'9'))));
    EXPECT_TRUE(std::isnan(*ArithmeticEvaluator::evaluate(QString(400, u'9') + " - " + QString(400, u'9'))));
}

TEST(ArithmeticEvaluator, EveryErrorText)
{
    struct Case {
        QString expression;
        QString message;
    };
    const Case cases[] = {
        { "", "empty expression" },
        { "   ", "empty expression" },
        { "1.2.3", "number with two decimal points" },
        { ".", "invalid number '.'" },
        { "2\u00b2", "invalid number '2\u00b2'" },        // superscript two: numeric, but no C digit
        { "1\u0663", "invalid number '1\u0663'" },        // an Arabic-Indic digit continues the number
        { "1e3", "unexpected character 'e'" },
        { "1,000", "unexpected character ','" },
        { "2 ^ 3", "unexpected character '^'" },
        { "e\u0301", "unexpected character 'e\u0301'" },  // one user-perceived character
        { "1 +", "unexpected end of expression" },
        { "(", "unexpected end of expression" },
        { "(1", "missing closing parenthesis" },
        { "(1 2", "missing closing parenthesis" },
        { ")", "unexpected token" },
        { "* 3", "unexpected token" },
        { "1 2", "unexpected trailing tokens" },
        { "2(3)", "unexpected trailing tokens" },
        { "(1))", "unexpected trailing tokens" },
        { "1 / 0", "division by zero" },
        { "1 / (2 - 2)", "division by zero" },
        { "1 / -0", "division by zero" },
        { "0 * 1 / 0", "division by zero" },
        { "5 % 0", "modulo by zero" },
        { "1 / 0 + e", "unexpected character 'e'" },      // tokenizing comes first
    };
    for (const Case& c : cases) {
        const auto value = ArithmeticEvaluator::evaluate(c.expression);
        ASSERT_FALSE(value.has_value()) << c.expression.toStdString();
        EXPECT_EQ(value.error().message, c.message) << c.expression.toStdString();
    }
}

// Deep nesting is refused with a message instead of exhausting the stack.
TEST(ArithmeticEvaluator, NestingLimit)
{
    const int limit = ArithmeticEvaluator::maxNesting;
    const QString atLimit = QString(limit, u'(') + u'1' + QString(limit, u')');
    EXPECT_EQ(ArithmeticEvaluator::evaluate(atLimit), 1.0);
    EXPECT_EQ(ArithmeticEvaluator::evaluate(QString(limit, u'-') + u'1'), 1.0);

    for (const QString& deep : { QString(limit + 1, u'(') + u'1' + QString(limit + 1, u')'),
                                 QString(1'000'000, u'('), QString(1'000'000, u'-') + u'1' }) {
        const auto value = ArithmeticEvaluator::evaluate(deep);
        ASSERT_FALSE(value.has_value());
        EXPECT_EQ(value.error().message, "expression nested too deeply");
    }
}

} // namespace
