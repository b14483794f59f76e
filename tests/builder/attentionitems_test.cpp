#include "builder/attentionitems.h"

#include "builderfixture.h"

#include <gtest/gtest.h>

namespace {

struct Expected {
    std::optional<QString> configKey;
    AttentionState state;
    QString message;
    bool isBlocking;
};

void expectItems(const QList<AttentionItem>& items, const QList<Expected>& expected, const QString& displayName)
{
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].configKey, expected[i].configKey) << i;
        EXPECT_EQ(items[i].state, expected[i].state) << i;
        EXPECT_EQ(items[i].message, expected[i].message) << i;
        EXPECT_EQ(items[i].isBlocking, expected[i].isBlocking) << i;
        EXPECT_EQ(items[i].displayName, displayName) << i;
    }
}

TEST(AttentionItems, OneListPerNode)
{
    using S = AttentionState;
    BuilderFixture fixture;
    struct Case {
        const char* name;
        const char* typeID;
        AnyCodable::Map config;
        QList<std::pair<QString, QString>> warnings;
        QString displayName;
        QList<Expected> expected;
    };
    const Case cases[] = {
        {"plain", "trigger.timer", {{"interval", 5}}, {}, "Timer", {{std::nullopt, S::Green, "Ready", false}}},
        {"needs input, keys in code-point order",
         "trigger.timer",
         {{"b", "{{NEEDS_INPUT:   recipient address \t}}"}, {"Z", "{{NEEDS_INPUT:}}"}, {"a", "{{NEEDS_INPUT: never closed"},
          {"c", "{{NEEDS_INPUT: one}} {{NEEDS_INPUT: two}}"}, {"n", 3}},
         {},
         "Timer",
         {{"Z", S::Red, "Needs your input", true},
          {"a", S::Red, "Needs your input", true},
          {"b", S::Red, "Needs your input: recipient address", true},
          {"c", S::Red, "Needs your input: one", true}}},
        {"destructive first, then input", "action.move", {{"destination", "{{NEEDS_INPUT: folder}}"}}, {},
         "Move File",
         {{std::nullopt, S::Red, "Move File is a destructive action \u2014 review it carefully before enabling.", false},
          {"destination", S::Red, "Needs your input: folder", true}}},
        {"unknown type: named by its id, never destructive", "vendor.thing", {}, {}, "vendor.thing",
         {{std::nullopt, S::Green, "Ready", false}}},
        {"builder warnings",
         "trigger.file_changed",
         {{"path", "{{NEEDS_INPUT: path}}"}},
         {{"path", "path NEEDS_INPUT"}, {"recursive", "recursive NEEDS_INPUT"}, {"x", "odd"}, {"x", "odd"}, {"y", "odd"}},
         "File Changed",
         {{"path", S::Red, "Needs your input: path", true},
          {"recursive", S::Red, "recursive NEEDS_INPUT", true},
          {"x", S::Amber, "odd", false},
          {"y", S::Amber, "odd", false}}},
    };
    for (const Case& c : cases) {
        auto flow = fixture.newFlow();
        auto node = fixture.putNode(*flow, fixedID(1), c.typeID, {}, c.config);
        QList<StagingEvent> events{StagingEvent::Narration{"plan"}};
        for (const auto& [key, message] : c.warnings)
            events.append(StagingEvent::ConfigWarning{node->id(), key, message});
        events.append(StagingEvent::ConfigWarning{QUuid::createUuid(), "gone", "deleted node"});
        SCOPED_TRACE(c.name);
        expectItems(buildAttentionItems(events, *flow, fixture.registry()), c.expected, c.displayName);
    }
}

TEST(AttentionItems, HintsOrderAndFreshIds)
{
    BuilderFixture fixture;
    NodeTypeDefinition hinted = *fixture.registry().definition("action.text");
    hinted.id = "action.hinted";
    hinted.destructiveHint = [](const AnyCodable::Map& config) -> std::optional<DestructiveHint> {
        if (config.value("content").stringValue() == QStringLiteral("rm"))
            return DestructiveHint{QStringLiteral("content"), QStringLiteral("Deletes files.")};
        return std::nullopt;
    };
    fixture.registry().registerDefinition(hinted);

    auto flow = fixture.newFlow();
    auto trigger = fixture.putNode(*flow, fixedID(9), "trigger.timer", {});
    auto risky = fixture.putNode(*flow, fixedID(1), "action.hinted", {}, {{"content", "rm"}});
    auto calm = fixture.putNode(*flow, fixedID(2), "action.hinted", {}, {{"content", "ls"}});
    risky->setCustomName(QString());
    flow->addConnection(trigger->id(), "outlet_output", risky->id(), "inlet_text");
    const QList<AttentionItem> items = buildAttentionItems({}, *flow, fixture.registry());
    ASSERT_EQ(items.size(), 3);
    // Canvas order: the calm node and the trigger in layer 0, then the risky one.
    EXPECT_EQ(items[2].nodeID, risky->id());
    EXPECT_EQ(items[2].displayName, "");
    EXPECT_EQ(items[2].configKey, "content");
    EXPECT_EQ(items[2].message, "Deletes files.");
    EXPECT_EQ(items[2].state, AttentionState::Red);
    EXPECT_FALSE(hasBlockingItems(items));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [&](const AttentionItem& item) {
        return item.nodeID == calm->id() && item.message == "Ready";
    }));

    const QList<AttentionItem> again = buildAttentionItems({}, *flow, fixture.registry());
    ASSERT_EQ(again.size(), items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_NE(again[i].id, items[i].id);
        AttentionItem same = again[i];
        same.id = items[i].id;
        EXPECT_EQ(same, items[i]);
    }
    EXPECT_TRUE(buildAttentionItems({}, *fixture.newFlow(), fixture.registry()).isEmpty());
    EXPECT_EQ(attentionStateFromRawValue(1), AttentionState::Amber);
    EXPECT_EQ(attentionStateFromRawValue(3), std::nullopt);
}

} // namespace
