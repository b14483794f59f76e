#include "nodes/logic/conditionexecutor.h"

#include "logictestkit.h"

#include <gtest/gtest.h>

namespace {

AnyCodable::Map rule(const QString& field, const QString& op, const AnyCodable& value = QString(), bool negate = false)
{
    return { { "field", field }, { "operator", op }, { "value", value }, { "negate", negate } };
}

struct Routed {
    QString label;
    Payload payload;
};

Routed route(const AnyCodable::Map& config, const Payload& input)
{
    LogicRun run;
    ConditionExecutor executor;
    const NodeOutput output = run.run(executor, LogicRun::node("condition.compare", config), input);
    const auto* branch = output.as<NodeOutput::Branch>();
    if (!branch)
        return { "not a branch", {} };
    return { branch->outletLabel, input.merging(branch->payload) };
}

QString line(const Routed& routed, int rule = 1)
{
    return routed.payload.data.value("_eval." + QString::number(rule)).text();
}

TEST(ConditionExecutor, OperatorTable)
{
    struct Case {
        const char* op;
        PayloadValue field;
        QString value;
        bool caseInsensitive;
        bool expected;
    };
    const QString composed = QString::fromUtf8("caf\u00e9");
    const QString decomposed = QString::fromUtf8("cafe\u0301");
    const Case cases[] = {
        { "equals", PayloadValue::string("abc"), "abc", false, true },
        { "equals", PayloadValue::string("abc"), "ABC", false, false },
        { "equals", PayloadValue::string("abc"), "ABC", true, true },
        { "equals", PayloadValue::string(composed), decomposed, false, true },    // canonically equivalent
        { "equals", PayloadValue::number(5), "5", false, false },                 // the field reads "5.0"
        { "equals", PayloadValue::number(5), "5.0", false, true },
        { "equals", PayloadValue::boolean(true), "true", false, true },
        { "not_equals", PayloadValue::string("abc"), "abd", false, true },
        { "not_equals", PayloadValue::string("abc"), "ABC", true, false },
        { "contains", PayloadValue::string("hello world"), "lo w", false, true },
        { "contains", PayloadValue::string("hello world"), "WORLD", false, false },
        { "contains", PayloadValue::string("hello world"), "WORLD", true, true },
        { "starts_with", PayloadValue::string("Report.pdf"), "Rep", false, true },
        { "starts_with", PayloadValue::string("Report.pdf"), "rep", false, false },
        { "starts_with", PayloadValue::string("Report.pdf"), "rep", true, true },
        { "ends_with", PayloadValue::string("Report.PDF"), ".pdf", false, false },
        { "ends_with", PayloadValue::string("Report.PDF"), ".pdf", true, true },
        { "greater_than", PayloadValue::number(5), "4", false, true },           // numbers, not texts
        { "greater_than", PayloadValue::string("10"), "9", false, true },
        { "greater_than", PayloadValue::string("abc"), "-1", false, true },      // not a number: 0
        { "greater_than", PayloadValue::string(" 5"), "1", false, false },       // a blank before the digits
        { "greater_than", PayloadValue::string("1e3"), "999", false, true },
        { "greater_than", PayloadValue::string("0x10"), "15", false, true },     // hexadecimal floating form
        { "less_than", PayloadValue::string("2.5"), "3", false, true },
        { "less_than", PayloadValue::string("nan"), "3", false, false },
        { "matches_regex", PayloadValue::string("order-1234"), "\\d{4}$", false, true },
        { "matches_regex", PayloadValue::string("Order"), "^order", false, false },
        { "matches_regex", PayloadValue::string("Order"), "^order", true, true },
        { "matches_regex", PayloadValue::string("abc"), "(", false, false },     // does not compile
        { "matches_regex", PayloadValue::string("na\u00efve"), "^\\w+$", false, true }, // Unicode word characters
        { "is_empty", PayloadValue::string(""), "", false, true },
        { "is_empty", PayloadValue::string("x"), "", false, false },
        { "is_not_empty", PayloadValue::string("x"), "", false, true },
        { "is_empty", PayloadValue::null(), "", false, true },                   // no text form
        { "Equals", PayloadValue::string("a"), "a", false, false },              // ids are exact
        { "between", PayloadValue::string("a"), "a", false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.op, toString(c.field), c.value).toStdString());
        AnyCodable::Map config { { "rules", AnyCodable::List { rule("f", c.op, c.value) } },
                                 { "caseInsensitive", c.caseInsensitive } };
        const Routed routed = route(config, Payload({ { "f", c.field } }));
        EXPECT_EQ(routed.label, c.expected ? "Yes" : "No");
    }
}

TEST(ConditionExecutor, DiagnosticLinesAndSummary)
{
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QString label;
        QStringList lines;
        std::optional<QString> summary;
    };
    const Payload input({ { "n", PayloadValue::number(5) }, { "name", PayloadValue::string("Ada") } });
    const Case cases[] = {
        { "one rule, no summary", { { "rules", AnyCodable::List { rule("n", "greater_than", "4") } } }, "Yes",
          { "n=\"5.0\" > \"4\" \u2192 \u2713" }, std::nullopt },
        { "negation shows the raw mark and the NOT piece",
          { { "rules", AnyCodable::List { rule("n", "equals", "5", true) } } }, "Yes",
          { "n=\"5.0\" == \"5\" \u2192 \u2717, NOT \u2192 \u2713" }, std::nullopt },
        { "is_empty shows no value", { { "rules", AnyCodable::List { rule("missing", "is_empty", "ignored") } } },
          "Yes", { "missing=\"\" is empty \u2192 \u2713" }, std::nullopt },
        { "and needs every rule",
          { { "rules", AnyCodable::List { rule("n", "greater_than", "4"), rule("name", "equals", "Bob") } } }, "No",
          { "n=\"5.0\" > \"4\" \u2192 \u2713", "name=\"Ada\" == \"Bob\" \u2192 \u2717" },
          "\u2713 AND \u2717 \u2192 No" },
        { "or needs one",
          { { "logic", "or" },
            { "rules", AnyCodable::List { rule("n", "greater_than", "4"), rule("name", "equals", "Bob") } } },
          "Yes", { "n=\"5.0\" > \"4\" \u2192 \u2713", "name=\"Ada\" == \"Bob\" \u2192 \u2717" },
          "\u2713 OR \u2717 \u2192 Yes" },
        { "OR in capitals combines with AND but names itself",
          { { "logic", "OR" },
            { "rules", AnyCodable::List { rule("n", "greater_than", "4"), rule("name", "equals", "Bob") } } },
          "No", { "n=\"5.0\" > \"4\" \u2192 \u2713", "name=\"Ada\" == \"Bob\" \u2192 \u2717" },
          "\u2713 OR \u2717 \u2192 No" },
        { "placeholders in values are filled from the payload",
          { { "rules", AnyCodable::List { rule("name", "equals", "{{ name }}") } } }, "Yes",
          { "name=\"Ada\" == \"Ada\" \u2192 \u2713" }, std::nullopt },
        { "a rule value stored as a number reads as empty text",
          { { "rules", AnyCodable::List { rule("n", "greater_than", 9) } } }, "Yes",
          { "n=\"5.0\" > \"\" \u2192 \u2713" }, std::nullopt },
        { "an unknown operator shows its id", { { "rules", AnyCodable::List { rule("n", "near", "5") } } }, "No",
          { "n=\"5.0\" near \"5\" \u2192 \u2717" }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Routed routed = route(c.config, input);
        EXPECT_EQ(routed.label, c.label);
        for (int i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(line(routed, i + 1), c.lines[i]);
        EXPECT_FALSE(routed.payload.data.contains("_eval." + QString::number(c.lines.size() + 1)));
        EXPECT_EQ(routed.payload.data.contains("_eval.result"), c.summary.has_value());
        if (c.summary) {
            EXPECT_EQ(routed.payload.data.value("_eval.result").text(), *c.summary);
        }
        EXPECT_EQ(routed.payload.data.value("name"), input.data.value("name"));
    }
}

TEST(ConditionExecutor, RulesAndSingleRuleForm)
{
    const Payload input({ { "x", PayloadValue::string("1") } });
    // No rules and no field: "Yes" with the payload untouched.
    Routed routed = route({}, input);
    EXPECT_EQ(routed.label, "Yes");
    EXPECT_EQ(routed.payload, input);
    // An empty rule list falls back to the single-rule form.
    routed = route({ { "rules", AnyCodable::List {} }, { "field", "x" }, { "operator", "equals" }, { "value", "2" } },
                   input);
    EXPECT_EQ(routed.label, "No");
    EXPECT_EQ(line(routed), "x=\"1\" == \"2\" \u2192 \u2717");
    // A list holding anything but dictionaries counts as absent.
    routed = route({ { "rules", AnyCodable::List { rule("x", "equals", "9"), AnyCodable("oops") } }, { "field", "x" },
                     { "value", "1" } },
                   input);
    EXPECT_EQ(routed.label, "Yes");
    // Earlier "_eval." entries this node does not write stay.
    routed = route({ { "field", "x" }, { "value", "1" } },
                   Payload({ { "x", PayloadValue::string("1") }, { "_eval.result", PayloadValue::string("old") } }));
    EXPECT_EQ(routed.payload.data.value("_eval.result").text(), "old");
}

TEST(ConditionExecutor, ShortensLongTextsForDisplayOnly)
{
    const QString sixty(60, u'a');
    const QString sixtyOne(61, u'a');
    // Sixty characters of two code units each stay whole.
    QString emoji;
    for (int i = 0; i < 60; ++i)
        emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        QString field;
        QString shown;
    };
    const Case cases[] = { { sixty, sixty }, { sixtyOne, sixty + QChar(0x2026) }, { emoji, emoji } };
    for (const Case& c : cases) {
        const Routed routed = route({ { "field", "f" }, { "value", c.field } }, Payload({ { "f", PayloadValue::string(c.field) } }));
        EXPECT_EQ(routed.label, "Yes");
        EXPECT_EQ(line(routed), "f=\"" + c.shown + "\" == \"" + c.shown + "\" \u2192 \u2713");
    }
}

TEST(ConditionExecutor, PlaceholderFiller)
{
    const Payload payload({ { "name", PayloadValue::string("Ada") },
                            { "user", PayloadValue::json({ { "age", PayloadValue::number(36) } }) },
                            { "payload", PayloadValue::json({ { "x", PayloadValue::string("inner") } }) } });
    struct Case {
        QString text;
        QString expected;
    };
    const Case cases[] = {
        { "{{name}} and {{ name }}", "Ada and Ada" },
        { "{{\tuser.age }}", "36.0" },
        { "{{missing}}!", "!" },
        { "{{payload.x}}", "inner" },   // "payload" is an ordinary first key
        { "{{name", "{{name" },
        { "no braces", "no braces" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConditionExecutor::resolveTemplates(c.text, payload), c.expected) << c.text.toStdString();
}

// A pattern that backtracks without end is given up on quickly and counts
// as no match, instead of holding the worker.
TEST(ConditionExecutor, PathologicalPatternCountsAsNoMatch)
{
    const QString subject = QString(5000, u'a') + u'!';
    const Routed routed = route({ { "rules", AnyCodable::List { rule("f", "matches_regex", "^(a+)+$") } } },
                                Payload({ { "f", PayloadValue::string(subject) } }));
    EXPECT_EQ(routed.label, "No");
}

} // namespace
