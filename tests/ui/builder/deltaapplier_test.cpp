#include "builder/builderprompt.h"
#include "builder/canvastext.h"
#include "builder/draftparser.h"
#include "builder/graphapplier.h"
#include "builder/graphautolayout.h"

#include "canvasbuilderfixture.h"

#include "catalog/builtinnodetypes.h"
#include "model/uuidtext.h"

#include <QRectF>

#include <gtest/gtest.h>

namespace {

using E = ApplyError;
using D = FlowDraftDelta;

// A canvas of three nodes: n1 timer → n2 move → n3 text, plus n4, a node of
// a type the catalogue does not know.
struct Canvas {
    CanvasBuilderFixture fixture;
    std::unique_ptr<Workflow> flow = fixture.newFlow();
    WorkflowNodePtr timer = fixture.putNode(*flow, fixedID(1), "trigger.timer", {100, 200});
    WorkflowNodePtr move = fixture.putNode(*flow, fixedID(2), "action.move", {450, 260});
    WorkflowNodePtr text = fixture.putNode(*flow, fixedID(3), "action.text", {800, 320});
    WorkflowNodePtr stranger = fixture.putNode(*flow, fixedID(4), "vendor.unknown", {100, 400});
    QMap<QString, QUuid> refs{{"n1", timer->id()}, {"n2", move->id()}, {"n3", text->id()},
                              {"n4", stranger->id()}, {"n9", QUuid::fromString(fixedID(99))}};

    Canvas()
    {
        flow->addConnection(timer->id(), "outlet_output", move->id(), "inlet_input");
        flow->addConnection(move->id(), "outlet_output", text->id(), "inlet_text");
    }
    GraphApplier::Result apply(const QList<D::Op>& ops, const QString& plan = "plan")
    {
        return GraphApplier::applyDelta(D{plan, ops}, *flow, refs, fixture.registry(), fixture.cardSize());
    }
};

TEST(DeltaApplier, ErrorsInOpOrder)
{
    Canvas canvas;
    const auto result = canvas.apply({
        D::AddNode{"n2", "trigger.timer", {}},                         // 0: a canvas ref
        D::Connect{{"new", "outlet_output", "n3", "inlet_text"}},      // 1: names "new" before it exists
        D::AddNode{"new", "action.text", {}},                          // 2
        D::AddNode{"new", "action.text", {}},                          // 3: introduced twice
        D::Connect{{"n1", "outlet_output", "n2"}},                     // 4: three texts
        D::Connect{{"x", "outlet_output", "y", "inlet_input"}},        // 5: both unknown, x first
        D::RemoveNode{"n3"},                                           // 6
        D::SetConfig{"n3", "content", "hi"},                           // 7: removed already
        D::SetConfig{"n4", "k", "v"},                                  // 8: type unknown to the catalogue
        D::RemoveNode{"n9"},                                           // 9: not in the flow
        D::Disconnect{{"n1", "outlet_output", "new", "inlet_text"}},   // 10: no such connection
        D::Connect{{"n2", "outlet_output", "n2", "inlet_input"}},      // 11: to itself
        D::Connect{{"n1", "outlet_output", "n2", "inlet_input"}},      // 12: exists already
        D::ReplaceNode{"n1", "zzzz.qqqq.wwww", {}},                    // 13: unknown type
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (QList<ApplyError>{
                                  E::DuplicateRef{"n2"},
                                  E::UnknownOpRef{1, "new"},
                                  E::DuplicateRef{"new"},
                                  E::MalformedConnection{4},
                                  E::UnknownOpRef{5, "x"},
                                  E::UnknownOpRef{5, "y"},
                                  E::UnknownOpRef{7, "n3"},
                                  E::UnknownOpRef{8, "n4"},
                                  E::UnknownOpRef{9, "n9"},
                                  E::UnknownConnection{"n1", "outlet_output", "new", "inlet_text"},
                                  E::Cycle{"n2", "outlet_output", "n2", "inlet_input"},
                                  E::DuplicateConnection{"n1", "outlet_output", "n2", "inlet_input"},
                                  E::UnknownTypeID{"zzzz.qqqq.wwww", std::nullopt},
                              }));
}

TEST(DeltaApplier, EmptyOpsAndTheOrderOfEvents)
{
    Canvas empty;
    const auto nothing = empty.apply({}, "");
    ASSERT_TRUE(nothing);
    EXPECT_EQ(eventKinds(*nothing), (QStringList{"narration", "buildCompleted"}));

    Canvas canvas;
    QUuid oldLink;
    for (const Connection& connection : canvas.flow->connections()) {
        if (connection.startsAt(canvas.timer->id()))
            oldLink = connection.id;
    }
    const auto result = canvas.apply({
        D::AddNode{"n5", "trigger.timr", {{"interval", "5"}}},
        D::Connect{{"n5", "outlet_output", "n3", "inlet_text"}},
        D::SetConfig{"n2", "mode", "copy"},
        D::SetConfig{"n2", "nope", "x"},
        D::SetConfig{"n3", "content", "{{file_name}} {{NEEDS_INPUT: folder}} {{a}} {{b}}"},
        D::Disconnect{{"n1", "outlet_output", "n2", "inlet_input"}},
        D::RemoveNode{"n1"},
    });
    ASSERT_TRUE(result) << applyErrorMessages(result.error()).join("\n").toStdString();
    EXPECT_EQ(eventKinds(*result),
              (QStringList{"narration", "narration", "nodeAdded", "connectionAdded", "connectionRemoved",
                           "nodeRemoved", "configFilled", "configFilled", "configWarning", "configFilled",
                           "configWarning", "configWarning", "configWarning", "buildCompleted"}));
    EXPECT_EQ(result->at(1), StagingEvent(StagingEvent::Narration{"Corrected 'trigger.timr' \u2192 'trigger.timer'"}));
    const auto* added = result->at(2).as<StagingEvent::NodeAdded>();
    // Placed left of the text node it feeds (800 - 350), clear of the others:
    // at 320 its card would cover the move node's card at (450, 260).
    EXPECT_EQ(added->position, QPointF(450, 480));
    EXPECT_EQ(canvas.flow->node(added->nodeID)->position(), QPointF(450, 480));
    EXPECT_EQ(result->at(4), StagingEvent(StagingEvent::ConnectionRemoved{oldLink}));
    EXPECT_EQ(result->at(5), StagingEvent(StagingEvent::NodeRemoved{canvas.timer->id()}));
    EXPECT_EQ(result->at(6), StagingEvent(StagingEvent::ConfigFilled{added->nodeID, "interval", qint64(5)}));
    EXPECT_EQ(result->at(8), StagingEvent(StagingEvent::ConfigWarning{
                                 canvas.move->id(), "nope",
                                 "Node 'n2' has no config key 'nope' (valid keys: destination, mode, retries)"}));
    const QString missing = "Node 'n3' config 'content': variable '{{%1}}' is not available from upstream nodes";
    EXPECT_EQ(result->at(10), StagingEvent(StagingEvent::ConfigWarning{canvas.text->id(), "content", missing.arg("file_name")}));
    EXPECT_EQ(result->at(12), StagingEvent(StagingEvent::ConfigWarning{canvas.text->id(), "content", missing.arg("b")}));
    // Other nodes never move.
    EXPECT_EQ(canvas.move->position(), QPointF(450, 260));
}

TEST(DeltaApplier, ReplaceRewiresWhatTheNewTypeCarries)
{
    Canvas canvas;
    const QList<QUuid> oldConnections = canvas.flow->connections().keys();
    // The fan type has the move node's inlet but none of its outlets.
    const auto result = canvas.apply({
        D::ReplaceNode{"n2", "action.fan", {}},
        D::SetConfig{"n2", "k", "v"},
        D::AddNode{"n6", "action.move", {{"mode", "move"}}},
        D::ReplaceNode{"n6", "action.text", {{"content", "x"}}},
    });
    ASSERT_TRUE(result) << applyErrorMessages(result.error()).join("\n").toStdString();
    EXPECT_EQ(eventKinds(*result),
              (QStringList{"narration", "connectionRemoved", "connectionRemoved", "nodeRemoved", "nodeAdded",
                           "connectionAdded", "nodeAdded", "nodeRemoved", "nodeAdded", "configWarning",
                           "configFilled", "buildCompleted"}));
    QStringList removedOrder;
    for (int i : {1, 2})
        removedOrder.append(uuidText(result->at(i).as<StagingEvent::ConnectionRemoved>()->connectionID));
    QStringList expectedOrder{uuidText(oldConnections[0]), uuidText(oldConnections[1])};
    std::sort(expectedOrder.begin(), expectedOrder.end());
    EXPECT_EQ(removedOrder, expectedOrder);
    const auto* replaced = result->at(4).as<StagingEvent::NodeAdded>();
    EXPECT_NE(replaced->nodeID, canvas.move->id());
    EXPECT_EQ(replaced->typeID, "action.fan");
    EXPECT_EQ(replaced->position, QPointF(450, 260));
    const auto* rewired = result->at(5).as<StagingEvent::ConnectionAdded>();
    EXPECT_FALSE(oldConnections.contains(rewired->connectionID));
    EXPECT_EQ(rewired->sourceNodeID, canvas.timer->id());
    EXPECT_EQ(rewired->targetNodeID, replaced->nodeID);
    EXPECT_EQ(canvas.flow->connections().size(), 1);
    EXPECT_FALSE(canvas.flow->node(canvas.move->id()));
    // The node added then replaced is placed under its new id; the entries of
    // the replaced one are gone.
    const auto* second = result->at(8).as<StagingEvent::NodeAdded>();
    EXPECT_EQ(second->typeID, "action.text");
    EXPECT_EQ(canvas.flow->node(second->nodeID)->position(), second->position);
    EXPECT_EQ(result->at(10), StagingEvent(StagingEvent::ConfigFilled{second->nodeID, "content", "x"}));
}

TEST(DeltaApplier, OneErrorHidesTheValidOps)
{
    Canvas canvas;
    const auto result = canvas.apply({D::SetConfig{"n2", "mode", "copy"}, D::RemoveNode{"ghost"}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (QList<ApplyError>{E::UnknownOpRef{1, "ghost"}}));
}

TEST(DeltaApplier, AppliesToTheFixedExampleFlow)
{
    NodeTypeRegistry registry([](const SystemDependency&) { return true; });
    registerBuiltInNodeTypes(registry);
    ManualClock clock;
    Workflow live(QUuid::createUuid(), "Process webhook payload", registry, clock);
    const auto parsed = DraftParser::parse(BuilderPrompt::fixedExample());
    const CardSizing cardSize = [&](const WorkflowNode& node) { return measuredCardSize(node, registry); };
    ASSERT_TRUE(GraphApplier::applyDraft(std::get<DraftParser::Build>(parsed).draft, live, registry, cardSize));

    // The turn's scratch copy and the refs the model was shown.
    const auto scratch = Workflow::fromSnapshot(live.snapshot(), registry, clock);
    QMap<QString, QUuid> refs;
    QString scriptRef, triggerRef, generalRef;
    for (const CanvasNodeRef& entry : canvasOrderedNodes(*scratch)) {
        refs.insert(entry.ref, entry.node->id());
        if (entry.node->typeID() == u"action.script")
            scriptRef = entry.ref;
        else if (entry.node->typeID() == u"trigger.webhook")
            triggerRef = entry.ref;
        else if (!entry.node->config().contains("anchorNodeID"))
            generalRef = entry.ref;
    }
    const QUuid scriptID = refs.value(scriptRef);
    const auto reply = DraftParser::parse(QStringLiteral(
        R"({"action":"build","plan":"Log the output","ops":[{"op":"add_node","ref":"n5","typeID":"utility.log_viewer"},)"
        R"({"op":"connect","connection":["%1","outlet_output","n5","inlet_input"]},)"
        R"({"op":"add_node","ref":"n6","typeID":"note","config":{"text":"Shows the count.","anchorRef":"n5"}},)"
        R"({"op":"set_config","ref":"%1","key":"shell","value":"/bin/zsh"},{"op":"remove_node","ref":"%2"}]})")
                                          .arg(scriptRef, generalRef));
    ASSERT_TRUE(std::holds_alternative<DraftParser::BuildDelta>(reply));
    const auto result
        = GraphApplier::applyDelta(std::get<DraftParser::BuildDelta>(reply).delta, *scratch, refs, registry, cardSize);
    ASSERT_TRUE(result) << applyErrorMessages(result.error()).join("\n").toStdString();
    EXPECT_EQ(eventKinds(*result), (QStringList{"narration", "nodeAdded", "connectionAdded", "nodeAdded", "nodeRemoved",
                                                "configFilled", "configFilled", "buildCompleted"}));
    const auto* viewer = result->at(1).as<StagingEvent::NodeAdded>();
    EXPECT_EQ(viewer->position, QPointF(800, 260)); // right of the script node
    const auto* note = result->at(3).as<StagingEvent::NodeAdded>();
    const double viewerHeight = GraphAutoLayout::estimatedCardHeight(*scratch->node(viewer->nodeID), registry);
    EXPECT_EQ(note->position, QPointF(820, 260 + viewerHeight + 10));
    EXPECT_EQ(scratch->node(note->nodeID)->config().value("anchorNodeID"), AnyCodable(uuidText(viewer->nodeID)));
    EXPECT_EQ(result->at(6), StagingEvent(StagingEvent::ConfigFilled{scriptID, "shell", "/bin/zsh"}));
    // The live flow is untouched.
    EXPECT_EQ(live.nodes().size(), 4);
    EXPECT_EQ(scratch->nodes().size(), 5);
}

TEST(DeltaPlacement, PlacesBesideNeighboursAndClearOfOthers)
{
    CanvasBuilderFixture fixture;
    {
        auto flow = fixture.newFlow();
        auto first = fixture.putNode(*flow, fixedID(1), "trigger.timer", {0, 0});
        placeAddedNodes({first->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(first->position(), QPointF(100, 200));
    }
    {
        auto flow = fixture.newFlow();
        fixture.putNode(*flow, fixedID(1), "trigger.timer", {300, 400});
        auto a = fixture.putNode(*flow, fixedID(2), "trigger.timer", {0, 0});
        auto b = fixture.putNode(*flow, fixedID(3), "trigger.timer", {0, 0});
        placeAddedNodes({a->id(), b->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(a->position(), QPointF(100, 560));
        EXPECT_EQ(b->position(), QPointF(100, 720));
    }
    {
        auto flow = fixture.newFlow();
        fixture.putNode(*flow, fixedID(1), "trigger.timer", {300, 400});
        fixture.putNode(*flow, fixedID(2), "trigger.timer", {140, 590});
        auto added = fixture.putNode(*flow, fixedID(3), "trigger.timer", {0, 0});
        placeAddedNodes({added->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(added->position(), QPointF(100, 750)); // 160 below the lowest
    }
    {
        auto flow = fixture.newFlow();
        auto condition = fixture.putNode(*flow, fixedID(1), "condition.if", {500, 300});
        auto other = fixture.putNode(*flow, fixedID(2), "trigger.timer", {500, 600});
        auto yes = fixture.putNode(*flow, fixedID(3), "action.move", {0, 0});
        auto no = fixture.putNode(*flow, fixedID(4), "action.move", {0, 0});
        auto both = fixture.putNode(*flow, fixedID(5), "action.move", {0, 0});
        flow->addConnection(condition->id(), "outlet_yes", yes->id(), "inlet_input");
        flow->addConnection(condition->id(), "outlet_no", no->id(), "inlet_input");
        flow->addConnection(condition->id(), "outlet_yes", both->id(), "inlet_input");
        flow->addConnection(other->id(), "outlet_output", both->id(), "inlet_input");
        placeAddedNodes({yes->id(), no->id(), both->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(yes->position(), QPointF(850, 180));
        EXPECT_EQ(no->position(), QPointF(850, 420));
        EXPECT_EQ(both->position(), QPointF(850, 450 + 160)); // (850, 450) lies within 60 of the no node
    }
    {
        auto flow = fixture.newFlow();
        auto left = fixture.putNode(*flow, fixedID(1), "trigger.timer", {100, 100});
        auto right = fixture.putNode(*flow, fixedID(2), "trigger.timer", {200, 300});
        auto fed = fixture.putNode(*flow, fixedID(4), "action.move", {0, 0});
        flow->addConnection(left->id(), "outlet_output", fed->id(), "inlet_input");
        flow->addConnection(right->id(), "outlet_output", fed->id(), "inlet_input");
        placeAddedNodes({fed->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(fed->position(), QPointF(550, 200));
    }
    {
        auto flow = fixture.newFlow();
        auto target = fixture.putNode(*flow, fixedID(3), "action.move", {700, 250});
        auto feeder = fixture.putNode(*flow, fixedID(5), "trigger.timer", {0, 0});
        flow->addConnection(feeder->id(), "outlet_output", target->id(), "inlet_input");
        placeAddedNodes({feeder->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(feeder->position(), QPointF(350, 250));
    }
    {
        auto flow = fixture.newFlow();
        auto anchor = fixture.putNode(*flow, fixedID(1), "condition.if", {300, 200});
        auto stranger = fixture.putNode(*flow, fixedID(2), "vendor.unknown", {300, 200});
        auto note = fixture.putNode(*flow, fixedID(3), "note", {0, 0}, {{"anchorNodeID", uuidText(anchor->id())}});
        auto twin = fixture.putNode(*flow, fixedID(4), "note", {0, 0}, {{"anchorNodeID", uuidText(stranger->id())}});
        auto orphan = fixture.putNode(*flow, fixedID(5), "note", {0, 0}, {{"anchorNodeID", fixedID(77)}});
        placeAddedNodes({note->id(), twin->id(), orphan->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(note->position(), QPointF(320, 332));
        EXPECT_EQ(twin->position(), QPointF(320, 308));
        EXPECT_EQ(orphan->position(), QPointF(100, 332 + 160));
    }
}

// A card is taller and wider than the old 60-unit test assumed: a node
// placed 70 below or beside another would have covered it.
TEST(DeltaPlacement, AddedCardsKeepClearOfWholeCards)
{
    struct Case {
        QPointF other;
        QPointF expected;
    };
    const Case cases[] = {
        {{450, 270}, {450, 520}}, // 70 below: one row lower still touches, two clear it
        {{520, 200}, {450, 360}}, // 70 to the right, on the same row
        {{450, 330}, {450, 200}}, // far enough below: the node keeps its place
    };
    for (const Case& c : cases) {
        CanvasBuilderFixture fixture;
        auto flow = fixture.newFlow();
        auto source = fixture.putNode(*flow, fixedID(1), "trigger.timer", {100, 200});
        fixture.putNode(*flow, fixedID(2), "action.move", c.other);
        auto added = fixture.putNode(*flow, fixedID(3), "action.move", {0, 0});
        flow->addConnection(source->id(), "outlet_output", added->id(), "inlet_input");
        placeAddedNodes({added->id()}, *flow, fixture.cardSize());
        EXPECT_EQ(added->position(), c.expected) << c.other.x() << "," << c.other.y();
        const QRectF card(added->position(), fixture.cardSize()(*added));
        for (const WorkflowNodePtr& node : flow->nodes()) {
            if (node != added)
                EXPECT_FALSE(card.intersects(QRectF(node->position(), fixture.cardSize()(*node))));
        }
    }
}

TEST(DeltaPlacement, ANewChainOffTheOriginAndAnchorsRemovedLater)
{
    const auto positions = [](const GraphApplier::Result& result) {
        QHash<QString, QPointF> at;
        for (const StagingEvent& event : *result) {
            if (const auto* added = event.as<StagingEvent::NodeAdded>())
                at.insert(added->ref, added->position);
        }
        return at;
    };
    Canvas chain;
    const auto chained = chain.apply({
        D::AddNode{"a", "trigger.timer", {}},
        D::AddNode{"b", "action.move", {}},
        D::Connect{{"a", "outlet_output", "b", "inlet_input"}},
    });
    ASSERT_TRUE(chained);
    EXPECT_EQ(positions(chained)["a"], QPointF(-350, 0));
    EXPECT_EQ(positions(chained)["b"], QPointF(0, 0));

    Canvas notes;
    const auto noted = notes.apply({
        D::AddNode{"note", "note", {{"anchorRef", "gone"}, {"text", "t"}}},
        D::AddNode{"gone", "trigger.timer", {}},
        D::RemoveNode{"gone"},
    });
    ASSERT_TRUE(noted);
    EXPECT_EQ(positions(noted)["gone"], QPointF(0, 0)); // added then removed: its event keeps the origin
    EXPECT_EQ(positions(noted)["note"], QPointF(100, 400 + 160)); // free: below the lowest node
}

} // namespace
