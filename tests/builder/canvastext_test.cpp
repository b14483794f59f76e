#include "builder/canvastext.h"

#include "builderfixture.h"

#include <gtest/gtest.h>

namespace {

TEST(CanvasText, SummaryLines)
{
    BuilderFixture fixture;
    EXPECT_EQ(canvasSummaryText(*fixture.newFlow(), fixture.registry()), "(empty canvas)");

    // One node and a connection whose target is gone: counted, not listed.
    auto dangling = fixture.newFlow();
    auto lone = fixture.putNode(*dangling, fixedID(1), "trigger.timer", {}, {{"interval", ""}});
    dangling->putConnection(Connection{QUuid::createUuid(), lone->id(), "outlet_output", QUuid::createUuid(), "inlet_input"});
    EXPECT_EQ(canvasSummaryText(*dangling, fixture.registry()), "1 nodes, 1 connections\nn1 trigger.timer");

    const QString eighty = QString(40, 'a') + "\n" + QString(39, 'b');
    const QString longer = eighty + "c";
    auto flow = fixture.newFlow();
    auto trigger = fixture.putNode(*flow, fixedID(1), "trigger.timer", {},
                                   {{"interval", 2.0}, {"flag", false}, {"count", 3}, {"list", AnyCodable::List{"x", 1}},
                                    {"nested", AnyCodable::Map{{"k", "v"}}}});
    auto text = fixture.putNode(*flow, fixedID(2), "action.text", {},
                                {{"content", longer}, {"token", "hunter2"}, {"extra", eighty}, {"plain", "a, [b]"}});
    auto blank = fixture.putNode(*flow, fixedID(3), "action.text", {}, {{"token", ""}, {"content", ""}});
    auto stranger = fixture.putNode(*flow, fixedID(4), "vendor.unknown", {}, {{"token", "hidden"}, {"label", "shown"}});
    // Fixed connection ids: the order within a layer follows the connection map.
    const auto link = [&](const WorkflowNodePtr& from, const WorkflowNodePtr& to, const char* inlet, int id) {
        flow->putConnection(Connection{QUuid::fromString(fixedID(id)), from->id(), "outlet_output", to->id(), inlet});
    };
    link(trigger, text, "inlet_text", 101);
    link(trigger, blank, "inlet_text", 102);
    link(text, stranger, "inlet_input", 103);
    EXPECT_EQ(canvasSummaryText(*flow, fixture.registry()),
              "4 nodes, 3 connections\n"
              "n1 trigger.timer [count=3, flag=false, interval=2.0, list=[\"x\", 1], nested=[\"k\": \"v\"]]"
              " \u2192 [outlet_output\u2192n2, outlet_output\u2192n3]\n"
              "n2 action.text [content=" + QString(40, 'a') + " " + QString(38, 'b') + "\u2026, extra="
                  + QString(40, 'a') + " " + QString(39, 'b') + ", plain=a, [b], token=\u2022\u2022\u2022]"
              " \u2192 [outlet_output\u2192n4]\n"
              "n3 action.text\n"
              "n4 vendor.unknown [label=shown, token=\u2022\u2022\u2022]"); // a secret-looking key, whatever the type
}

TEST(CanvasText, RefsSortAsTextInTheSummaryAndByPositionInADraft)
{
    BuilderFixture fixture;
    auto flow = fixture.newFlow("Fan");
    auto root = fixture.putNode(*flow, fixedID(1), "trigger.timer", {});
    QList<WorkflowNodePtr> leaves;
    for (int i = 2; i <= 10; ++i) {
        leaves.append(fixture.putNode(*flow, fixedID(i), "action.move", {}));
        flow->putConnection(Connection{QUuid::fromString(fixedID(100 + i)), root->id(), "outlet_output",
                                       leaves.last()->id(), "inlet_input"});
    }
    const QList<CanvasNodeRef> ordered = canvasOrderedNodes(*flow);
    ASSERT_EQ(ordered.size(), 10);
    EXPECT_EQ(ordered.last().ref, "n10");
    const QString summary = canvasSummaryText(*flow, fixture.registry());
    EXPECT_TRUE(summary.contains(QStringLiteral("\u2192 [outlet_output\u2192n10, outlet_output\u2192n2, outlet_output\u2192n3,")))
        << summary.toStdString();
    EXPECT_EQ(summary, canvasSummaryText(*flow, fixture.registry()));

    const FlowDraft draft = flowDraftFrom(*flow, "1. go");
    EXPECT_EQ(draft.name, "Fan");
    EXPECT_EQ(draft.plan, "1. go");
    ASSERT_EQ(draft.connections.size(), 9);
    EXPECT_EQ(draft.connections.first(), (QStringList{"n1", "outlet_output", "n2", "inlet_input"}));
    EXPECT_EQ(draft.connections.last(), (QStringList{"n1", "outlet_output", "n10", "inlet_input"}));
}

TEST(CanvasText, CredentialsNeverReachTheModel)
{
    BuilderFixture fixture;
    auto flow = fixture.newFlow();
    const AnyCodable::Map config{
        {"apiKey", "sk-live-123"},
        {"password", ""},
        {"maxTokens", 500},
        {"headers", AnyCodable::Map{{"Authorization", "Bearer abcdefghijk"}, {"Accept", "json"}, {"X-Api-Key", "k-1"}}},
        {"body", "curl -H 'Authorization: Basic dXNlcjpwYXNzd29yZA=='"},
        {"list", AnyCodable::List{"plain", "Bearer 1234567890"}},
        {"short", "Bearer abc"},
    };
    fixture.putNode(*flow, fixedID(1), "vendor.unknown", {}, config);
    const QString bullets = QStringLiteral("\u2022\u2022\u2022");
    EXPECT_EQ(canvasSummaryText(*flow, fixture.registry()),
              "1 nodes, 0 connections\nn1 vendor.unknown [apiKey=" + bullets + ", body=" + bullets
                  + ", headers=[\"Accept\": \"json\", \"Authorization\": \"" + bullets + "\", \"X-Api-Key\": \""
                  + bullets + "\"], list=[\"plain\", \"" + bullets + "\"], maxTokens=500, short=" + bullets + "]");
    // The templates' drafts keep every value.
    EXPECT_EQ(flowDraftFrom(*flow, "").nodes[0].config.value("apiKey"), "sk-live-123");
}

TEST(CanvasText, DraftKeepsEveryValueAndACycleKeepsMapOrder)
{
    BuilderFixture fixture;
    auto flow = fixture.newFlow();
    auto a = fixture.putNode(*flow, fixedID(2), "action.text", {}, {{"token", "hunter2"}, {"content", ""}, {"n", 2.0}});
    auto b = fixture.putNode(*flow, fixedID(1), "action.move", {});
    flow->putConnection(Connection{QUuid::createUuid(), a->id(), "outlet_output", b->id(), "inlet_input"});
    flow->putConnection(Connection{QUuid::createUuid(), b->id(), "outlet_output", a->id(), "inlet_text"});
    const QList<CanvasNodeRef> ordered = canvasOrderedNodes(*flow);
    ASSERT_EQ(ordered.size(), 2);
    EXPECT_EQ(ordered[0].node, b); // the node map is ordered by id
    EXPECT_EQ(ordered[1].node, a);
    const FlowDraft draft = flowDraftFrom(*flow, "");
    EXPECT_EQ(draft.nodes[1].config, (DraftConfig{{"token", "hunter2"}, {"content", ""}, {"n", "2.0"}}));
    EXPECT_EQ(draft.connections.size(), 2);
}

} // namespace
