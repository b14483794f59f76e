#include "editortestkit.h"
#include "ui/editor/workflowundomanager.h"

#include <gtest/gtest.h>

namespace {

struct UndoFixture : ::testing::Test {
    UndoFixture()
    {
        defineEditorType(types, "test.step", NodeCategory::Action);
        kit.add("A", "test.step");
        kit.add("B", "test.step");
        ab = kit.connect("A", "B");
    }
    std::shared_ptr<SetNodeDisabledAction> disable(const QString& name)
    {
        return std::make_shared<SetNodeDisabledAction>(kit.id(name), false,
                                                       [this](const Workflow&, const QUuid& id) { told << id; });
    }
    NodeTypeRegistry types;
    ManualClock clock;
    EditorFlow kit{types, clock};
    WorkflowUndoManager undo;
    QUuid ab;
    QList<QUuid> told;
};

}  // namespace

TEST_F(UndoFixture, StepsMoveBetweenTheStacksAndRecordedStepsEmptyTheRedoStack)
{
    undo.undo(*kit.flow);
    EXPECT_TRUE(undo.redoStack().isEmpty()) << "an empty undo stack changes nothing";

    undo.performGroup({disable("A"), disable("B")}, *kit.flow);
    EXPECT_TRUE(kit.node("A")->isDisabled() && kit.node("B")->isDisabled());
    EXPECT_EQ(undo.undoStack().size(), 1);
    EXPECT_EQ(told, (QList<QUuid>{kit.id("A"), kit.id("B")})) << "the trigger of each node is told";

    undo.undo(*kit.flow);
    EXPECT_FALSE(kit.node("A")->isDisabled() || kit.node("B")->isDisabled());
    kit.node("A")->setDisabled(true);  // a flag written without an edit stamp
    EXPECT_EQ(undo.redoStack().size(), 1) << "the undo's own stamp keeps the redo step";
    undo.redo(*kit.flow);
    EXPECT_TRUE(kit.node("A")->isDisabled() && kit.node("B")->isDisabled())
        << "redo flips to the recorded target, not the opposite of the current flag";

    undo.undo(*kit.flow);
    undo.perform(disable("A"), *kit.flow);
    EXPECT_TRUE(undo.redoStack().isEmpty()) << "a recorded step empties the redo stack";
    undo.undo(*kit.flow);
    undo.appendApplied(disable("B"));
    EXPECT_TRUE(undo.redoStack().isEmpty()) << "so does a builder's append";
    EXPECT_FALSE(kit.node("B")->isDisabled()) << "an append applies nothing";
}

// A redo applies its step to the flow as it is now: after any edit made
// since the undo, that could take a node out of a flow that went on without
// it, so such an edit drops the redo steps (the undo steps stay).
TEST_F(UndoFixture, AnEditOfTheFollowedFlowDropsTheRedoSteps)
{
    undo.follow(*kit.flow);
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a node moved", [&] { kit.node("B")->setPosition({40, 60}); kit.flow->touch(); }},
        {"a node added", [&] { kit.flow->addNode("test.step", {300, 0}); }},
        {"a connection removed", [&] { kit.flow->removeConnection(ab); }},
        {"a configuration edit", [&] { kit.node("B")->setConfigValue("k", AnyCodable(2)); kit.flow->touch(); }},
        {"a rename", [&] { kit.flow->setName("Renamed"); kit.flow->touch(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        undo.perform(disable("A"), *kit.flow);
        undo.perform(disable("B"), *kit.flow);
        undo.undo(*kit.flow);
        undo.undo(*kit.flow);
        undo.redo(*kit.flow);
        EXPECT_EQ(undo.redoStack().size(), 1) << "a redo's own stamp keeps the next redo step";
        c.edit();
        EXPECT_TRUE(undo.redoStack().isEmpty());
        undo.redo(*kit.flow);
        EXPECT_FALSE(kit.node("B")->isDisabled()) << "nothing is replayed";
        ASSERT_EQ(undo.undoStack().size(), 1);
        undo.undo(*kit.flow);
        EXPECT_FALSE(kit.node("A")->isDisabled()) << "the undo steps stay";
        kit.flow->touch();
    }
}

TEST_F(UndoFixture, ADisableOfADeletedNodeUndoesToNothing)
{
    undo.perform(disable("B"), *kit.flow);
    kit.flow->removeNode(kit.id("B"));
    clock.advance(5);
    const QDateTime stamped = kit.flow->updatedAt();
    told.clear();
    undo.undo(*kit.flow);
    EXPECT_EQ(kit.flow->updatedAt(), stamped);
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(UndoFixture, ABuildUndoesInReverseOrderAndRestoresOnlySoundConnections)
{
    auto n1 = std::make_shared<WorkflowNode>(QUuid::createUuid(), "test.step", QPointF(), AnyCodable::Map{});
    auto n2 = std::make_shared<WorkflowNode>(QUuid::createUuid(), "test.step", QPointF(), AnyCodable::Map{});
    const Connection link{QUuid::createUuid(), n1->id(), "outlet_0", n2->id(), "inlet_0"};
    QStringList order;
    QObject::connect(kit.flow.get(), &Workflow::connectionsChanged, [&] { order << "connections"; });
    QObject::connect(kit.flow.get(), &Workflow::nodesChanged, [&] { order << "nodes"; });

    // The builder applied its changes itself, then records them as one step.
    AddNodeAction(n1).apply(*kit.flow);
    AddNodeAction(n2).apply(*kit.flow);
    AddConnectionAction(link).apply(*kit.flow);
    undo.appendApplied(std::make_shared<CompositeWorkflowAction>(QList<WorkflowActionPtr>{
        std::make_shared<AddNodeAction>(n1), std::make_shared<AddNodeAction>(n2),
        std::make_shared<AddConnectionAction>(link),
        std::make_shared<UpdateNodeConfigAction>(kit.id("A"), "k", std::nullopt, AnyCodable(1))}));
    kit.node("A")->setConfigValue("k", AnyCodable(1));
    order.clear();
    undo.undo(*kit.flow);
    EXPECT_FALSE(kit.flow->node(n1->id()) || kit.flow->node(n2->id()));
    EXPECT_FALSE(kit.node("A")->config().contains("k")) << "no old value removes the entry";
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order.first(), "connections") << "the connection leaves before its nodes";

    // Removing a node and putting it back restores its connections under their ids ...
    const QUuid ab2 = ab;
    RemoveNodeAction removeB(kit.node("B"), {kit.flow->connections().value(ab2)});
    removeB.apply(*kit.flow);
    EXPECT_TRUE(kit.flow->connections().isEmpty());
    removeB.revert(*kit.flow);
    EXPECT_TRUE(kit.flow->connections().contains(ab2));

    // ... but not one whose other end is gone, nor one that exists again.
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        qsizetype connections;
    };
    const Case cases[] = {
        {"other end deleted", [&] { kit.flow->removeNode(kit.id("A")); }, 0},
        {"same ends drawn again", [&] { kit.flow->addConnection(kit.id("A"), "outlet_0", kit.id("B"), "inlet_0"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!kit.flow->node(kit.id("A")))
            kit.flow->putNode(std::make_shared<WorkflowNode>(kit.id("A"), "test.step", QPointF(), AnyCodable::Map{}));
        kit.flow->setConnections({});
        kit.flow->putConnection(kit.flow->connections().value(ab2, Connection{ab2, kit.id("A"), "outlet_0", kit.id("B"), "inlet_0"}));
        WorkflowUndoManager manager;
        manager.perform(std::make_shared<RemoveConnectionAction>(kit.flow->connections().value(ab2)), *kit.flow);
        c.meanwhile();
        manager.undo(*kit.flow);
        EXPECT_EQ(kit.flow->connections().size(), c.connections);
    }
}

// Deleting a large selection is one edit of the flow, not one per item:
// every view of the flow (canvas, inspector, library) hears each map once,
// and the save follows one stamp. Undo and redo are one edit each too, and
// they bring the flow back exactly: the same node objects and every
// connection under its id.
TEST_F(UndoFixture, AManyNodeDeleteIsOneEditAndItsUndoAndRedoRestoreExactly)
{
    // A chain of 40 nodes after A and B, each joined to the next and every
    // third one to the node five on: edges inside the deleted part, across
    // its border and outside it.
    QStringList names{"A", "B"};
    for (int i = 0; i < 40; ++i) {
        names << QStringLiteral("N%1").arg(i);
        kit.add(names.last(), "test.step");
        kit.connect(names[names.size() - 2], names.last());
    }
    for (int i = 2; i + 5 < names.size(); i += 3)
        kit.connect(names[i], names[i + 5]);
    QSet<QUuid> deleted;
    for (int i = 10; i < 35; ++i)
        deleted.insert(kit.id(names[i]));
    const QUuid lone = ab;  // a connection chosen on its own
    const Workflow::NodeMap nodesBefore = kit.flow->nodes();
    const Workflow::ConnectionMap connectionsBefore = kit.flow->connections();

    QList<QUuid> toldRemoving;
    int itemsChanged = 0;
    DeleteItemsAction::Hooks hooks;
    hooks.nodeRemoving = [&](const QUuid& id) {
        EXPECT_EQ(kit.flow->connections(), connectionsBefore) << "told before anything goes";
        toldRemoving << id;
    };
    hooks.itemsChanged = [&](const QList<WorkflowNodePtr>&) { ++itemsChanged; };
    auto action = std::make_shared<DeleteItemsAction>(*kit.flow, deleted, QSet<QUuid>{lone}, hooks);

    int nodeAnnouncements = 0;
    int connectionAnnouncements = 0;
    int stamps = 0;
    QObject::connect(kit.flow.get(), &Workflow::nodesChanged, [&] {
        ++nodeAnnouncements;
        for (const Connection& connection : kit.flow->connections())
            EXPECT_TRUE(kit.flow->node(connection.sourceNodeID) && kit.flow->node(connection.targetNodeID))
                << "no connection dangles while the nodes are announced";
    });
    QObject::connect(kit.flow.get(), &Workflow::connectionsChanged, [&] { ++connectionAnnouncements; });
    QObject::connect(kit.flow.get(), &Workflow::stamped, [&] { ++stamps; });
    const auto expectOneEdit = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(nodeAnnouncements, 1);
        EXPECT_EQ(connectionAnnouncements, 1);
        EXPECT_EQ(stamps, 1);
        EXPECT_EQ(itemsChanged, 1);
        nodeAnnouncements = connectionAnnouncements = stamps = itemsChanged = 0;
    };

    undo.perform(action, *kit.flow);
    expectOneEdit("delete");
    EXPECT_EQ(QSet<QUuid>(toldRemoving.cbegin(), toldRemoving.cend()), deleted);
    EXPECT_EQ(kit.flow->nodes().size(), nodesBefore.size() - 25);
    Workflow::ConnectionMap expectedAfter = connectionsBefore;
    expectedAfter.removeIf([&](const Workflow::ConnectionMap::iterator& it) {
        return it.key() == lone || deleted.contains(it->sourceNodeID) || deleted.contains(it->targetNodeID);
    });
    EXPECT_EQ(kit.flow->connections(), expectedAfter);

    undo.undo(*kit.flow);
    expectOneEdit("undo");
    EXPECT_EQ(kit.flow->nodes(), nodesBefore) << "the very node objects come back";
    EXPECT_EQ(kit.flow->connections(), connectionsBefore);

    undo.redo(*kit.flow);
    expectOneEdit("redo");
    EXPECT_EQ(kit.flow->connections(), expectedAfter);
    undo.undo(*kit.flow);
    EXPECT_EQ(kit.flow->nodes(), nodesBefore);
    EXPECT_EQ(kit.flow->connections(), connectionsBefore);
}

// Put back as one edit, the connections keep the rule of a single put-back:
// none whose other end has gone since, and none that exists again, under its
// id or with its four ends.
TEST_F(UndoFixture, AManyNodeUndoLeavesOutConnectionsThatNoLongerFit)
{
    kit.add("C", "test.step");
    kit.add("D", "test.step");
    const QUuid bc = kit.connect("B", "C");
    const QUuid cd = kit.connect("C", "D");
    const QUuid ad = kit.connect("A", "D");
    DeleteItemsAction action(*kit.flow, {kit.id("C")}, {ab, ad});
    action.apply(*kit.flow);
    ASSERT_TRUE(kit.flow->connections().isEmpty());
    kit.flow->removeNode(kit.id("D"));  // cd's other end is gone
    const Connection again{QUuid::createUuid(), kit.id("A"), "outlet_0", kit.id("B"), "inlet_0"};
    kit.flow->putConnection(again);  // ab's four ends are taken again

    action.revert(*kit.flow);
    EXPECT_TRUE(kit.flow->node(kit.id("C")));
    EXPECT_TRUE(kit.flow->connections().contains(bc));
    EXPECT_TRUE(kit.flow->connections().contains(again.id));
    EXPECT_FALSE(kit.flow->connections().contains(ab));
    EXPECT_FALSE(kit.flow->connections().contains(cd));
    EXPECT_FALSE(kit.flow->connections().contains(ad));
    EXPECT_EQ(kit.flow->connections().size(), 2);
}
