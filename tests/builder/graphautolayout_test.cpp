#include "builder/graphautolayout.h"

#include "builderfixture.h"

#include "model/nodeconfig.h"
#include "model/uuidtext.h"

#include <gtest/gtest.h>

namespace {

struct LayoutFlow {
    BuilderFixture fixture;
    std::unique_ptr<Workflow> flow = fixture.newFlow();

    WorkflowNodePtr add(int id, const char* typeID, const AnyCodable::Map& config = {}, QPointF at = {0, 0})
    {
        return fixture.putNode(*flow, fixedID(id), typeID, at, config);
    }
    void link(const WorkflowNodePtr& from, const char* outlet, const WorkflowNodePtr& to, int connectionID = 0)
    {
        const QUuid id = connectionID ? QUuid::fromString(fixedID(connectionID)) : QUuid::createUuid();
        flow->putConnection(Connection{id, from->id(), outlet, to->id(), "inlet_input"});
    }
    // Free notes stack by the height the canvas measures; every free note
    // here stores its own, which the canvas takes as it is.
    QHash<QUuid, QPointF> layout() const
    {
        return GraphAutoLayout::layout(*flow, [](const WorkflowNode& node) {
            return QSizeF(200, nodeconfig::number(node.config(), QStringLiteral("_height")).value_or(60));
        });
    }
    QPointF at(const WorkflowNodePtr& node) const { return layout().value(node->id()); }
};

TEST(GraphAutoLayout, ColumnsSlotsAndTies)
{
    LayoutFlow empty;
    EXPECT_TRUE(empty.layout().isEmpty());

    LayoutFlow one;
    auto lone = one.add(1, "trigger.timer");
    EXPECT_EQ(one.at(lone), QPointF(100, 200));

    LayoutFlow chain;
    auto a = chain.add(1, "trigger.timer"), b = chain.add(2, "action.move"), c = chain.add(3, "action.move");
    chain.link(a, "outlet_output", b);
    chain.link(b, "outlet_output", c);
    const auto chained = chain.layout();
    EXPECT_EQ(chained.value(a->id()), QPointF(100, 200));
    EXPECT_EQ(chained.value(b->id()), QPointF(450, 260));
    EXPECT_EQ(chained.value(c->id()), QPointF(800, 320));

    LayoutFlow loose;
    auto third = loose.add(3, "trigger.timer"), first = loose.add(1, "trigger.timer"), second = loose.add(2, "trigger.timer");
    const auto spread = loose.layout();
    EXPECT_EQ(spread.value(first->id()), QPointF(100, 40));
    EXPECT_EQ(spread.value(second->id()), QPointF(100, 200));
    EXPECT_EQ(spread.value(third->id()), QPointF(100, 360));
}

TEST(GraphAutoLayout, BranchesGoAboveAndBelowTheirCondition)
{
    LayoutFlow branches;
    auto trigger = branches.add(1, "trigger.timer"), condition = branches.add(2, "condition.if");
    auto yes = branches.add(3, "action.move"), no = branches.add(4, "action.move"), alsoYes = branches.add(5, "action.move");
    branches.link(trigger, "outlet_output", condition);
    branches.link(condition, "outlet_yes", yes);
    branches.link(condition, "outlet_no", no);
    const auto placed = branches.layout();
    EXPECT_EQ(placed.value(condition->id()), QPointF(450, 260));
    EXPECT_EQ(placed.value(yes->id()), QPointF(800, 140));
    EXPECT_EQ(placed.value(no->id()), QPointF(800, 380));

    // A second yes target proposes 140 too and is pushed down, never up.
    branches.link(condition, "outlet_yes", alsoYes);
    const auto pushed = branches.layout();
    EXPECT_EQ(pushed.value(yes->id()), QPointF(800, 140));
    EXPECT_EQ(pushed.value(alsoYes->id()), QPointF(800, 300));
    EXPECT_EQ(pushed.value(no->id()), QPointF(800, 460));

    // Fed by two conditions: the one first by id decides; an ordinary parent
    // only moves the ordering key.
    LayoutFlow two;
    auto start = two.add(1, "trigger.timer");
    auto late = two.add(3, "condition.if"), early = two.add(2, "condition.if");
    auto target = two.add(4, "action.move"), mixed = two.add(5, "action.move");
    two.link(start, "outlet_output", early);
    two.link(start, "outlet_output", late);
    two.link(late, "outlet_yes", target);
    two.link(early, "outlet_no", target);
    two.link(start, "outlet_output", mixed);
    two.link(late, "outlet_yes", mixed);
    const auto decided = two.layout();
    EXPECT_EQ(decided.value(early->id()), QPointF(450, 180));
    EXPECT_EQ(decided.value(late->id()), QPointF(450, 340));
    EXPECT_EQ(decided.value(mixed->id()), QPointF(800, 220)); // late's yes: 340 - 120
    EXPECT_EQ(decided.value(target->id()), QPointF(800, 380)); // early's no proposes 300, pushed to 220 + 160

    // Both outlets of one condition into one node: the first connection in
    // the map's order applies.
    LayoutFlow same;
    auto root = same.add(1, "condition.if"), both = same.add(2, "action.move");
    same.link(root, "outlet_no", both, 7);
    same.link(root, "outlet_yes", both, 8);
    EXPECT_EQ(same.at(both), QPointF(450, 200 + 120));
}

TEST(GraphAutoLayout, NotesUnderAnchorsOrStackedAbove)
{
    LayoutFlow notes;
    auto p = notes.add(1, "note", {{"_height", 80.0}});
    auto q = notes.add(2, "note", {{"_height", 60.0}});
    const auto stacked = notes.layout();
    EXPECT_EQ(stacked.value(p->id()), QPointF(100, 172 - 80));
    EXPECT_EQ(stacked.value(q->id()), QPointF(100, 172 - 80 - 16 - 60));

    LayoutFlow anchored;
    auto trigger = anchored.add(1, "trigger.timer");
    auto fan = anchored.add(2, "action.fan");
    anchored.link(trigger, "outlet_output", fan);
    const QString fanID = uuidText(fan->id());
    auto under = anchored.add(3, "note", {{"anchorNodeID", fanID}});
    auto twin = anchored.add(4, "note", {{"anchorNodeID", fanID.toLower()}});
    auto notUUID = anchored.add(5, "note", {{"anchorNodeID", "n2"}, {"_height", 100.0}});
    auto missing = anchored.add(6, "note", {{"anchorNodeID", fixedID(42)}, {"_height", 50.0}});
    auto onLater = anchored.add(7, "note", {{"anchorNodeID", fixedID(9)}, {"_height", 70.0}});
    auto onEarlier = anchored.add(8, "note", {{"anchorNodeID", uuidText(under->id())}});
    anchored.add(9, "note", {{"_height", 60.0}});
    auto braced = anchored.add(10, "note", {{"anchorNodeID", "{" + fanID + "}"}, {"_height", 40.0}});
    const auto placed = anchored.layout();
    EXPECT_EQ(placed.value(fan->id()), QPointF(450, 260));
    EXPECT_EQ(placed.value(under->id()), QPointF(470, 416)); // three outlets: 98 + 48
    EXPECT_EQ(placed.value(twin->id()), QPointF(470, 416));
    EXPECT_EQ(placed.value(onEarlier->id()), QPointF(490, 416 + 98 + 10)); // the catalogue's estimate for a note
    // Free notes stack up from 28 above the topmost node (y 200).
    EXPECT_EQ(placed.value(notUUID->id()), QPointF(100, 172 - 100));
    EXPECT_EQ(placed.value(missing->id()), QPointF(100, 172 - 100 - 16 - 50));
    EXPECT_EQ(placed.value(onLater->id()), QPointF(100, 172 - 100 - 16 - 50 - 16 - 70));
    EXPECT_EQ(placed.value(braced->id()).x(), 100);
}

TEST(GraphAutoLayout, ACycleKeepsEveryPosition)
{
    LayoutFlow cyclic;
    auto a = cyclic.add(1, "action.move", {}, {10, 20});
    auto b = cyclic.add(2, "action.move", {}, {30, 40});
    auto note = cyclic.add(3, "note", {}, {50, 60});
    cyclic.link(a, "outlet_output", b);
    cyclic.link(b, "outlet_output", a);
    const auto kept = cyclic.layout();
    EXPECT_EQ(kept, (QHash<QUuid, QPointF>{{a->id(), {10, 20}}, {b->id(), {30, 40}}, {note->id(), {50, 60}}}));
}

} // namespace
