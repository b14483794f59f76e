#include "builder/builderprompt.h"
#include "builder/draftparser.h"
#include "builder/graphapplier.h"

#include "canvasbuilderfixture.h"

#include "catalog/builtinnodetypes.h"
#include "model/uuidtext.h"
#include "ui/canvas/viewerbodies.h"

#include <gtest/gtest.h>

namespace {

using E = ApplyError;

FlowDraft::DraftNode node(const char* ref, const char* typeID, DraftConfig config = {})
{
    return FlowDraft::DraftNode{ref, typeID, config};
}

TEST(DraftApplier, CollectsEveryStructuralErrorInOrder)
{
    CanvasBuilderFixture fixture;
    const FlowDraft draft{"Bad", "plan",
                          {node("n1", "trigger.timer"), node("n1", "condition.if"), node("n2", "trigger.file_change"),
                           node("n3", "action.faxt"), node("n4", "zzzz.qqqq.wwww"), node("n5", "test.prob")},
                          {{"n1", "outlet_output", "n9", "inlet_input"},
                           {"x", "o", "y", "i"},
                           {"n1", "outlet_output"},
                           {"n1", "inlet_input", "n2", "inlet_input"},
                           {"n1", "outlet_output", "n4", "inlet_input"},
                           {"n1", "outlet_output", "n2", "outlet_output", "extra"}}};
    auto flow = fixture.newFlow();
    const auto result = GraphApplier::applyDraft(draft, *flow, fixture.registry(), fixture.cardSize());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (QList<ApplyError>{
                                  E::DuplicateRef{"n1"},
                                  E::UnknownTypeID{"action.faxt", QStringLiteral("action.fan")}, // tied with action.text
                                  E::UnknownTypeID{"zzzz.qqqq.wwww", std::nullopt},
                                  E::UnknownTypeID{"test.prob", std::nullopt}, // "test.probe" is one edit away but never a candidate
                                  E::UnknownNodeRef{0, "n9"},
                                  E::UnknownNodeRef{1, "x"},
                                  E::UnknownNodeRef{1, "y"},
                                  E::MalformedConnection{2},
                                  E::UnknownPort{"n1", "inlet_input", "outlet"},
                                  E::MalformedConnection{5},
                              }));
}

TEST(DraftApplier, ChecksPortsTypesDuplicatesAndCycles)
{
    CanvasBuilderFixture fixture;
    const FlowDraft draft{"Ports", "",
                          {node("t", "trigger.timer"), node("m", "action.move"), node("w", "action.text"),
                           node("img", "ai.image"), node("c", "condition.if")},
                          {{"t", "outlet_output", "m", "inlet_input"},
                           {"m", "outlet_output", "w", "inlet_text"}, // file into text connects
                           {"t", "outlet_output", "img", "inlet_input"},
                           {"img", "outlet_image", "w", "inlet_text"},
                           {"t", "outlet_output", "m", "inlet_input"},
                           {"c", "outlet_yes", "c", "inlet_input"},
                           {"m", "outlet_output", "c", "inlet_input"},
                           {"c", "outlet_no", "m", "inlet_input"},
                           {"w", "inlet_text", "c", "inlet_input"},
                           {"w", "outlet_output", "c", "inlet_nope"}}};
    auto flow = fixture.newFlow();
    const auto result = GraphApplier::applyDraft(draft, *flow, fixture.registry(), fixture.cardSize());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (QList<ApplyError>{
                                  E::TypeIncompatible{"image", "string"},
                                  E::DuplicateConnection{"t", "outlet_output", "m", "inlet_input"},
                                  E::Cycle{"c", "outlet_yes", "c", "inlet_input"},
                                  E::Cycle{"c", "outlet_no", "m", "inlet_input"},
                                  E::UnknownPort{"w", "inlet_text", "outlet"},
                                  E::UnknownPort{"c", "inlet_nope", "inlet"},
                              }));
    EXPECT_EQ(flow->connections().size(), 4); // the failed flow keeps what the passes made
}

TEST(DraftApplier, EmptyBuildAloneAndNoteOnlyDrafts)
{
    CanvasBuilderFixture fixture;
    auto lone = fixture.newFlow();
    const auto empty = GraphApplier::applyDraft(FlowDraft{"One", "", {node("n1", "trigger.timer")}, {}}, *lone,
                                                fixture.registry(), fixture.cardSize());
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), QList<ApplyError>{E::EmptyBuild{}});
    EXPECT_TRUE(lone->nodes().isEmpty());

    auto notes = fixture.newFlow();
    const auto noteOnly = GraphApplier::applyDraft(
        FlowDraft{"Note", "", {node("n1", "note", {{"text", "hello"}, {"anchorRef", "n7"}})}, {}}, *notes,
        fixture.registry(), fixture.cardSize());
    ASSERT_TRUE(noteOnly);
    EXPECT_EQ(eventKinds(*noteOnly), (QStringList{"narration", "nodeAdded", "configFilled", "buildCompleted"}));
    EXPECT_EQ(noteOnly->at(0), StagingEvent(StagingEvent::Narration{""}));
    const WorkflowNodePtr note = notes->nodes().first();
    EXPECT_FALSE(note->config().contains("anchorNodeID"));
    EXPECT_FALSE(note->config().contains("anchorRef"));
}

TEST(DraftApplier, CorrectsDropsTypesValuesAndOrdersEvents)
{
    CanvasBuilderFixture fixture;
    // The move node comes first in the draft but second by layer.
    const FlowDraft draft{
        "Good", "1. Wait\n2. Move",
        {node("n2", "action.move",
              {{"mode", "Move"}, {"retries", "{{firedAt}}"}, {"bogus", "1"}, {"destination", "{{ }}{{x{y}}"}}),
         node("n1", "trigger.timr", {{"interval", "2.5"}, {"anchorRef", "n2"}}), node("n3", "action.fam"),
         node("n4", "action.text", {{"content", "{{NEEDS_INPUT: a greeting}} {{movedPath}} {{firedAt}} {{missing}}"}})},
        {{"n1", "outlet_output", "n2", "inlet_input"}, {"n2", "outlet_output", "n4", "inlet_text"}}};
    auto flow = fixture.newFlow();
    const auto result = GraphApplier::applyDraft(draft, *flow, fixture.registry(), fixture.cardSize());
    ASSERT_TRUE(result) << applyErrorMessages(result.error()).join("\n").toStdString();
    const QList<StagingEvent>& events = *result;
    EXPECT_EQ(eventKinds(events),
              (QStringList{"narration", "narration", "narration", "narration", "nodeAdded", "nodeAdded", "nodeAdded",
                           "connectionAdded", "connectionAdded", "configFilled", "configWarning", "configFilled",
                           "configWarning", "configFilled", "configWarning", "configFilled", "configFilled",
                           "configWarning", "buildCompleted"}));
    EXPECT_EQ(events[0], StagingEvent(StagingEvent::Narration{"1. Wait\n2. Move"}));
    EXPECT_EQ(events[1], StagingEvent(StagingEvent::Narration{"Corrected 'trigger.timr' \u2192 'trigger.timer'"}));
    EXPECT_EQ(events[2], StagingEvent(StagingEvent::Narration{"Corrected 'action.fam' \u2192 'action.fan'"}));
    EXPECT_EQ(events[3], StagingEvent(StagingEvent::Narration{
                             "Removed unused 'action.fan' node \u2014 it wasn't connected to anything"}));
    const auto* first = events[4].as<StagingEvent::NodeAdded>();
    const auto* second = events[5].as<StagingEvent::NodeAdded>();
    const auto* third = events[6].as<StagingEvent::NodeAdded>();
    EXPECT_EQ(first->ref, "n1");
    EXPECT_EQ(first->typeID, "trigger.timer");
    EXPECT_EQ(first->position, QPointF(100, 200));
    EXPECT_EQ(second->ref, "n2");
    EXPECT_EQ(second->position, QPointF(450, 260));
    EXPECT_EQ(third->ref, "n4");
    EXPECT_EQ(flow->node(second->nodeID)->position(), QPointF(450, 260));

    // n1: the typed interval; "anchorRef" on a node that is no note is
    // neither written nor warned about.
    EXPECT_EQ(events[9], StagingEvent(StagingEvent::ConfigFilled{first->nodeID, "interval", 2.5}));
    EXPECT_FALSE(flow->node(first->nodeID)->config().contains("anchorNodeID"));
    // n2, keys in order: bogus (not written), destination, mode, retries.
    EXPECT_EQ(events[10], StagingEvent(StagingEvent::ConfigWarning{
                              second->nodeID, "bogus",
                              "Node 'n2' has no config key 'bogus' (valid keys: destination, mode, retries)"}));
    EXPECT_EQ(events[12], StagingEvent(StagingEvent::ConfigWarning{
                              second->nodeID, "destination",
                              "Node 'n2' config 'destination': variable '{{}}' is not available from upstream nodes"}));
    EXPECT_EQ(events[14], StagingEvent(StagingEvent::ConfigWarning{
                              second->nodeID, "mode", "Node 'n2' config 'mode': 'Move' is not a valid option (allowed: move, copy)"}));
    EXPECT_EQ(events[15], StagingEvent(StagingEvent::ConfigFilled{second->nodeID, "retries", "{{firedAt}}"}));
    // n4 sees its upstream variables; only the missing one warns.
    EXPECT_EQ(third->position, QPointF(800, 320));
    EXPECT_EQ(events[17], StagingEvent(StagingEvent::ConfigWarning{
                              third->nodeID, "content",
                              "Node 'n4' config 'content': variable '{{missing}}' is not available from upstream nodes"}));
    EXPECT_EQ(flow->nodes().size(), 3);
}

TEST(DraftApplier, BuildsTheFixedExample)
{
    NodeTypeRegistry registry([](const SystemDependency&) { return true; });
    registerBuiltInNodeTypes(registry);
    ManualClock clock;
    Workflow flow(QUuid::createUuid(), "Process webhook payload", registry, clock);
    const QString reply = BuilderPrompt::fixedExample();
    const auto parsed = DraftParser::parse(reply);
    ASSERT_TRUE(std::holds_alternative<DraftParser::Build>(parsed));
    const FlowDraft& draft = std::get<DraftParser::Build>(parsed).draft;
    const auto result = GraphApplier::applyDraft(draft, flow, registry,
                                                 [&](const WorkflowNode& node) { return measuredCardSize(node, registry); });
    ASSERT_TRUE(result) << applyErrorMessages(result.error()).join("\n").toStdString();

    ASSERT_EQ(flow.nodes().size(), 4);
    ASSERT_EQ(flow.connections().size(), 1);
    QHash<QString, WorkflowNodePtr> byRef;
    for (const StagingEvent& event : *result) {
        if (const auto* added = event.as<StagingEvent::NodeAdded>())
            byRef.insert(added->ref, flow.node(added->nodeID));
    }
    QStringList order;
    for (const StagingEvent& event : *result) {
        if (const auto* added = event.as<StagingEvent::NodeAdded>())
            order.append(added->ref);
    }
    EXPECT_EQ(order, (QStringList{"n1", "n3", "n4", "n2"}));
    const Connection connection = flow.connections().first();
    EXPECT_EQ(connection.sourceNodeID, byRef["n1"]->id());
    EXPECT_EQ(connection.sourcePortID, "outlet_output");
    EXPECT_EQ(connection.targetNodeID, byRef["n2"]->id());

    const AnyCodable::Map trigger = byRef["n1"]->config();
    EXPECT_EQ(trigger.value("requireAuth"), AnyCodable(true));
    EXPECT_EQ(trigger.value("secret"), AnyCodable("{{NEEDS_INPUT: a 16+ char webhook secret}}"));
    EXPECT_EQ(trigger.value("path"), AnyCodable("/process"));
    EXPECT_EQ(byRef["n2"]->config().value("script"), AnyCodable("echo \"$PAYLOAD_body\" | wc -c"));
    const AnyCodable::Map anchored = byRef["n3"]->config();
    EXPECT_EQ(anchored.value("anchorNodeID"), AnyCodable(uuidText(byRef["n2"]->id())));
    EXPECT_FALSE(anchored.contains("anchorRef"));
    EXPECT_FALSE(byRef["n4"]->config().contains("anchorNodeID"));

    EXPECT_EQ(byRef["n1"]->position(), QPointF(100, 200));
    EXPECT_EQ(byRef["n2"]->position(), QPointF(450, 260));
    EXPECT_EQ(byRef["n3"]->position(), QPointF(470, 260 + 122 + 10)); // two outlets: one extra row
    const double freeHeight = ViewerBodies::noteNodeSize(*byRef["n4"]).height();
    EXPECT_EQ(byRef["n4"]->position(), QPointF(100, 200 - 28 - freeHeight));
    for (const StagingEvent& event : *result)
        EXPECT_EQ(event.as<StagingEvent::ConfigWarning>(), nullptr);
}

} // namespace
