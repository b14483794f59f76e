#include "model/whilecondition.h"

#include <gtest/gtest.h>

namespace {

using PV = PayloadValue;

TEST(WhileCondition, Evaluation)
{
    using M = WhileConditionMode;
    struct Case { const char* field; const char* value; M mode; Payload payload; bool finished; };
    PayloadMap m;
    m.insert("b", PV::number(1));
    m.insert("a", PV::string("x"));
    const Case cases[] = {
        {"done", "true", M::until, {{"done", PV::boolean(true)}}, true},
        {"done", "true", M::until, {{"done", PV::string("true")}}, true},
        {"done", "true", M::until, {}, false},
        {"done", "", M::whileEqual, {}, false},
        {"done", "x", M::whileEqual, {}, true},
        {"n", "3", M::until, {{"n", PV::number(3)}}, false},       // 3 reads "3.0"
        {"n", "3.0", M::until, {{"n", PV::number(3)}}, true},
        {"a", "{{b}}", M::until, {{"a", PV::string("go")}, {"b", PV::string("go")}}, true},
        {"a", "{{ missing }}", M::until, {{"a", PV::string("")}}, true},
        {"a", " go", M::until, {{"a", PV::string("go")}}, false},  // no trimming of the value
        {"{{a}}", "go", M::until, {{"a", PV::string("go")}}, false}, // field is literal
        {"m", R"({"a":"x","b":1})", M::until, {{"m", PV::json(m)}}, true},
        {"s", "é", M::until, {{"s", PV::string("e\u0301")}}, true}, // canonical equivalence
        {"s", "A", M::until, {{"s", PV::string("a")}}, false},
        {"s", "{{payload}}", M::until, {{"s", PV::string("p")}, {"payload", PV::string("p")}}, true},
    };
    for (const Case& c : cases) {
        const WhileCondition condition{QString::fromUtf8(c.field), QString::fromUtf8(c.value), c.mode, 5};
        EXPECT_EQ(condition.evaluateWhileCondition(c.payload), c.finished) << c.field << " / " << c.value;
    }
    EXPECT_EQ(WhileCondition::renderPlaceholders("no braces  ", {}), QString("no braces  "));
    EXPECT_TRUE(WhileCondition::placeholderExpression().isValid());
}

} // namespace
