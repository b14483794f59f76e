#include "ui/canvas/cardsummary.h"

#include "catalog/nodetypedefinition.h"
#include "model/workflownode.h"
#include "support/builtinregistryscope.h"

#include <gtest/gtest.h>

namespace {

using Map = AnyCodable::Map;

// Nodes are QObjects: tests hold them through a pointer and pass the object.
struct NodeRef {
    std::shared_ptr<WorkflowNode> ptr;
    operator const WorkflowNode&() const { return *ptr; }
    WorkflowNode* operator->() const { return ptr.get(); }
};

NodeRef node(const QString& type, const Map& config = {}, std::optional<QString> annotation = std::nullopt)
{
    auto n = std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(40, 60), config);
    n->setExecutionAnnotation(annotation);
    return {n};
}

NodeTypeDefinition builtIn(const QString& type)
{
    return *NodeTypeRegistry::shared().definition(type);
}

TEST(CardSummary, SummariesByType)
{
    BuiltInRegistryScope registry;
    struct Case {
        const char* type;
        Map config;
        QString expected;
    };
    const QString long36 = QString(36, QLatin1Char('x'));
    const Case cases[] = {
        {"trigger.webhook", {}, QStringLiteral("POST /webhook")},
        {"action.api_request", {}, QStringLiteral("GET")},
        {"action.api_request", {{"url", "https://example.com/a/very/long/path/that/goes/on"}},
         QStringLiteral("GET https://example.com/a/very/l...")},
        {"utility.timer", {}, QStringLiteral("start")},
        {"utility.timer", {{"mode", "stop"}, {"timerName", "t1"}, {"stopTimerName", ""}}, QStringLiteral("stop \u00B7 t1")},
        {"utility.timer", {{"mode", "stop"}, {"timerName", "t1"}, {"stopTimerName", "t2"}}, QStringLiteral("stop \u00B7 t2")},
        {"action.set_value", {{"key", "k"}, {"type", "boolean"}}, QStringLiteral("k = false")},
        {"action.set_value", {{"key", "k"}, {"type", "boolean"}, {"boolValue", true}}, QStringLiteral("k = true")},
        {"action.set_value", {{"key", "k"}, {"value", "v"}}, QStringLiteral("k = v")},
        {"action.set_value", {{"value", "v"}}, QStringLiteral("Set Value")},  // no key: the name, i.e. none
        // A shortcut as the inspector shows it, in older flows' words too.
        {"trigger.keyboard_shortcut", {{"shortcut", "ctrl+option+j"}}, QStringLiteral("Ctrl+Alt+J")},
        {"trigger.keyboard_shortcut", {{"shortcut", "ctrl+alt+j"}}, QStringLiteral("Ctrl+Alt+J")},
        {"trigger.keyboard_shortcut", {{"shortcut", "ctrl+nokey"}}, QStringLiteral("ctrl+nokey")},
    };
    for (const Case& c : cases) {
        const NodeRef n = node(QString::fromLatin1(c.type), c.config);
        EXPECT_EQ(CardSummary::nodeConfigSummary(n, builtIn(n->typeID())), c.expected) << c.type;
    }
}

TEST(CardSummary, GenericSummaryTakesTheFirstNonEmptyTextFieldAndShortens)
{
    NodeTypeDefinition definition;
    definition.id = QStringLiteral("action.sample");
    definition.name = QStringLiteral("Sample");
    for (const auto& [id, type] : {std::pair{"flag", ConfigFieldType::Boolean}, std::pair{"first", ConfigFieldType::Text},
                                    std::pair{"count", ConfigFieldType::Number}, std::pair{"second", ConfigFieldType::Text}}) {
        ConfigFieldSchema field;
        field.id = QString::fromLatin1(id);
        field.fieldType = type;
        definition.configSchema.append(field);
    }
    const auto summary = [&](const Map& config) {
        return CardSummary::nodeConfigSummary(node(definition.id, config), definition);
    };
    EXPECT_EQ(summary({{"flag", "yes"}, {"first", ""}, {"count", 3}, {"second", "two"}}), QStringLiteral("two"));
    EXPECT_EQ(summary({{"first", 5}}), QStringLiteral("Sample"));
    EXPECT_EQ(summary({{"first", QString(35, QLatin1Char('a'))}}), QString(35, QLatin1Char('a')));
    EXPECT_EQ(summary({{"first", QString(36, QLatin1Char('a'))}}), QString(32, QLatin1Char('a')) + QStringLiteral("..."));
    // User-perceived characters: a flag emoji is one, though four UTF-16 units.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    EXPECT_EQ(summary({{"first", flag.repeated(35)}}), flag.repeated(35));
    EXPECT_EQ(summary({{"first", flag.repeated(36)}}), flag.repeated(32) + QStringLiteral("..."));
}

TEST(CardSummary, ConditionFooters)
{
    const auto rule = [](const char* field, const char* op, const char* value, bool negate = false) {
        Map r{{"field", field}, {"operator", op}, {"value", value}};
        if (negate)
            r.insert(QStringLiteral("negate"), true);
        return AnyCodable(r);
    };
    struct Case {
        Map config;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {{{"rules", AnyCodable::List{rule("a", "equals", "1"), rule("", "equals", "x"), rule("b", "greater_than", "2")}}},
         QStringLiteral("a == \"1\" AND b > \"2\"")},
        {{{"logic", "or"}, {"rules", AnyCodable::List{rule("a", "contains", "x"), rule("b", "weird_op", "y")}}},
         QStringLiteral("a contains \"x\" OR b weird_op \"y\"")},
        {{{"rules", AnyCodable::List{rule("a", "is_empty", "ignored", true)}}}, QStringLiteral("NOT a is empty")},
        {{{"rules", AnyCodable::List{rule("a", "equals", "")}}}, std::nullopt},
        {{{"rules", AnyCodable::List{rule("", "equals", "1")}}}, std::nullopt},
        // No rule list: the single rule at the top level, never negated.
        {{{"field", "f"}, {"value", "v"}, {"negate", true}}, QStringLiteral("f == \"v\"")},
        {{{"rules", AnyCodable::List{}}, {"field", "f"}, {"operator", "is_not_empty"}}, QStringLiteral("f is not empty")},
        {{{"field", "f"}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardSummary::conditionSummaryText(node(QStringLiteral("condition.compare"), c.config)), c.expected);
}

TEST(CardSummary, VisibleAnnotation)
{
    using CardSummary::visibleAnnotation;
    EXPECT_EQ(visibleAnnotation(std::nullopt), std::nullopt);
    EXPECT_EQ(visibleAnnotation(QStringLiteral("_runBy:abc  1.2s   ok")), QStringLiteral("1.2s ok"));
    EXPECT_EQ(visibleAnnotation(QStringLiteral("_runBy:a _runBy:b")), std::nullopt);
    EXPECT_EQ(visibleAnnotation(QStringLiteral("   ")), std::nullopt);
}

TEST(StandardCardLayout, HeightsBadgesAndPorts)
{
    BuiltInRegistryScope registry;
    const auto width = [](const QString& text) { return text.size() * 8.0; };
    const auto layoutOf = [&](const NodeRef& n, bool condition = false, bool unavailable = false) {
        return StandardCardLayout::compute(n, builtIn(n->typeID()), condition, unavailable, width);
    };

    // Webhook: no inlet, one outlet; summary line; nothing else.
    const auto webhook = layoutOf(node(QStringLiteral("trigger.webhook")));
    EXPECT_EQ(webhook.portFoot, 66);
    EXPECT_EQ(webhook.height, 66 + 24 + 8);
    EXPECT_EQ(webhook.subtitleFrame, QRectF(10, 76, 200, 14));
    EXPECT_EQ(webhook.title, QStringLiteral("Webhook"));

    // A set-value node without key: no subtitle, 24 shorter.
    const auto noKey = layoutOf(node(QStringLiteral("action.set_value")));
    const auto withKey = layoutOf(node(QStringLiteral("action.set_value"), {{"key", "k"}}));
    EXPECT_EQ(withKey.height - noKey.height, 24);
    EXPECT_FALSE(noKey.subtitle);

    // An annotation adds 28 and sits at the lower right.
    const auto annotated = layoutOf(node(QStringLiteral("action.set_value"), {{"key", "k"}}, QStringLiteral("ok")));
    EXPECT_EQ(annotated.height, withKey.height + 28);
    EXPECT_EQ(annotated.annotationBadgeFrame, QRectF(220 - 32 - 8, annotated.height - 28, 32, 22));

    // A condition card: footer, centred annotation, no extra height for it.
    NodeRef condition = node(QStringLiteral("condition.compare"), {{"field", "a"}, {"value", "1"}},
                                  QStringLiteral("true"));
    const auto cond = layoutOf(condition, true);
    EXPECT_EQ(cond.footer, QStringLiteral("a == \"1\""));
    EXPECT_FALSE(cond.subtitle);
    EXPECT_EQ(cond.height, cond.portFoot + 8 + 20);
    EXPECT_EQ(cond.footerFrame, QRectF(10, cond.height - 18, 200, 14));
    EXPECT_EQ(cond.annotationBadgeFrame, QRectF((220 - 48) / 2.0, (cond.height - 22) / 2, 48, 22));

    // Run node: 34 more and no summary.
    const auto run = layoutOf(node(QStringLiteral("action.run_ferrowisp")));
    EXPECT_FALSE(run.subtitle);
    EXPECT_EQ(run.height, run.portFoot + 8 + 34);

    // Missing tool without a named dependency: "Unavailable", 4 taller, half opacity.
    NodeTypeDefinition bare = builtIn(QStringLiteral("action.set_value"));
    bare.systemDependency.reset();
    const auto missing = StandardCardLayout::compute(node(bare.id), bare, false, true, width);
    EXPECT_EQ(missing.unavailableText, QStringLiteral("Unavailable"));
    EXPECT_EQ(missing.height, noKey.height + 4);
    EXPECT_EQ(missing.opacity, 0.5);

    // Disabled wins over destructive; the accent dot shows with neither.
    NodeTypeDefinition destructive = bare;
    destructive.isDestructive = true;
    NodeRef off = node(bare.id);
    off->setDisabled(true);
    const auto disabled = StandardCardLayout::compute(off, destructive, false, false, width);
    EXPECT_TRUE(disabled.showsDisabledBadge);
    EXPECT_FALSE(disabled.showsDestructiveBadge);
    EXPECT_FALSE(disabled.isDestructive);
    EXPECT_FALSE(disabled.showsAccentDot);
    const auto armed = StandardCardLayout::compute(node(bare.id), destructive, false, false, width);
    EXPECT_TRUE(armed.showsDestructiveBadge);
    EXPECT_FALSE(armed.showsAccentDot);
    EXPECT_TRUE(noKey.showsAccentDot);

    EXPECT_EQ(StandardCardLayout::inletCenter(2), QPointF(0, 102));
    EXPECT_EQ(StandardCardLayout::outletCenter(1), QPointF(220, 78));
}

} // namespace
