#include "builder/applieroperations.h"

#include "builderfixture.h"

#include "model/uuidtext.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplierOperations, EditDistanceCountsCharactersAsUsersSeeThem)
{
    const std::tuple<QString, QString, int> cases[] = {
        {"", "abc", 3},
        {"abc", "", 3},
        {"flaw", "lawn", 2},
        {"Node", "node", 1},
        {QStringLiteral("caf\u00e9"), QStringLiteral("cafe\u0301"), 0}, // composed and decomposed
        {QStringLiteral("\U0001F44D\U0001F3FD"), QStringLiteral("\U0001F44D"), 1}, // one cluster each
        {QStringLiteral("a\r\nb"), QStringLiteral("ab"), 1},
    };
    for (const auto& [a, b, distance] : cases)
        EXPECT_EQ(editDistance(a, b), distance) << a.toStdString() << " / " << b.toStdString();
}

TEST(ApplierOperations, ClosestTypeID)
{
    const QStringList catalogue{"trigger.file_changed", "trigger.timer"};
    EXPECT_EQ(closestTypeID("trigger.file_change", catalogue), (TypeIDMatch{"trigger.file_changed", true}));
    EXPECT_EQ(closestTypeID("ab", {"ax", "ay"}), (TypeIDMatch{"ax", false})); // tied at 1
    EXPECT_EQ(closestTypeID("abcdef", {"abcxyz"}), (TypeIDMatch{"abcxyz", false})); // 3
    EXPECT_EQ(closestTypeID("abcdef", {"abwxyz"}), (TypeIDMatch{"abwxyz", false})); // 4
    EXPECT_EQ(closestTypeID("abcdef", {"avwxyz"}), std::nullopt);                  // 5
    EXPECT_EQ(closestTypeID("abc", {}), std::nullopt);
    EXPECT_EQ(closestTypeID("abcd", {"abcdefgh"}), (TypeIDMatch{"abcdefgh", false})); // four insertions
    // A model's overlong id is five or more edits from everything.
    EXPECT_EQ(closestTypeID(QString(1 << 20, 'a'), catalogue), std::nullopt);
    // A later, nearer candidate clears an earlier tie.
    EXPECT_EQ(closestTypeID("abcd", {"abxx", "abyy", "abcx"}), (TypeIDMatch{"abcx", true}));
}

TEST(ApplierOperations, TemplateVariableNames)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"plain", {}},
        {"{{a}} and {{ b\t}}", {"a", "b"}},
        {"{{  }}", {""}},
        {"{{x{y}} {{z}}", {"z"}},
        {"{{}} {{open", {}},
        {"{{NEEDS_INPUT: folder}}", {"NEEDS_INPUT: folder"}},
    };
    for (const auto& [text, names] : cases)
        EXPECT_EQ(templateVariableNames(QString::fromUtf8(text)), names) << text;
    EXPECT_TRUE(isNeedsInputName("NEEDS_INPUT: folder"));
    EXPECT_FALSE(isNeedsInputName("needs_input:"));
}

TEST(ApplierOperations, SortedByLayerKeepsDraftOrderWithinALayer)
{
    BuilderFixture fixture;
    auto flow = fixture.newFlow();
    auto a = flow->addNode("trigger.timer", {});
    auto b = flow->addNode("condition.if", {});
    QHash<QString, WorkflowNodePtr> refToNode{{"a", a}, {"b", b}};
    QHash<QUuid, int> layerOf{{a->id(), 0}, {b->id(), 1}};
    const QList<DraftPosition> pairs{{0, "b"}, {1, "ghost"}, {2, "a"}};
    EXPECT_EQ(sortedByLayer(pairs, refToNode, layerOf), (QList<DraftPosition>{{1, "ghost"}, {2, "a"}, {0, "b"}}));
    EXPECT_EQ(sortedByLayer(pairs, {}, {}), pairs);
}

TEST(ApplierOperations, ConnectionsTouchingInIdTextOrderWhateverTheMapOrder)
{
    BuilderFixture fixture;
    auto flow = fixture.newFlow();
    auto hub = fixture.putNode(*flow, fixedID(1), "condition.if", {});
    auto other = fixture.putNode(*flow, fixedID(2), "condition.if", {});
    auto lone = fixture.putNode(*flow, fixedID(3), "condition.if", {});
    // Ids whose QUuid order differs from their text order (the variant bits
    // sort first in QUuid's comparison).
    const QStringList ids{"F0000000-0000-0000-0000-000000000001", "10000000-0000-0000-C000-000000000002",
                          "A0000000-0000-0000-8000-000000000003"};
    for (const QString& id : ids)
        flow->putConnection(Connection{QUuid::fromString(id), hub->id(), "outlet_yes", other->id(), "inlet_input"});
    flow->putConnection(Connection{QUuid::fromString(fixedID(9)), other->id(), "outlet_no", lone->id(), "inlet_input"});
    QStringList order;
    for (const Connection& connection : connectionsTouching(hub->id(), *flow))
        order.append(uuidText(connection.id));
    QStringList sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(order, sorted);
    EXPECT_TRUE(connectionsTouching(QUuid::createUuid(), *flow).isEmpty());
}

TEST(ApplierOperations, NodeConfigInKeyOrderWithAnchors)
{
    BuilderFixture fixture;
    auto flow = fixture.newFlow();
    auto move = flow->addNode("action.move", {});
    auto note = flow->addNode("note", {});
    QList<std::pair<WorkflowNodePtr, QString>> anchors;
    QList<ConfigEntry> entries;
    applyNodeConfig({{"mode", "copy"}, {"destination", "/d"}, {"anchorRef", "n1"}}, "n2", move,
                    *fixture.registry().definition("action.move"), &anchors, entries);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].key, "destination");
    EXPECT_EQ(entries[1].key, "mode");
    EXPECT_TRUE(anchors.isEmpty());
    EXPECT_EQ(move->config().value("mode"), AnyCodable("copy"));
    applyNodeConfig({{"text", "hi"}, {"anchorRef", "n2"}}, "n3", note, *fixture.registry().definition("note"),
                    &anchors, entries);
    ASSERT_EQ(anchors.size(), 1);
    EXPECT_EQ(anchors[0].second, "n2");
    EXPECT_EQ(entries.size(), 3);
}

} // namespace
