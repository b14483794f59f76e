// The selection's rules for presses on the canvas, driven without a scene:
// what a click or a Ctrl-click on a card, a connection or empty canvas
// leaves selected, what a press that opens a card's menu selects, and what a
// rubber band selects.
#include "ui/editor/flowselection.h"

#include "support/signalcounter.h"

#include <gtest/gtest.h>

namespace {

const QUuid A = QUuid::createUuid();
const QUuid B = QUuid::createUuid();
const QUuid X = QUuid::createUuid();
const QUuid Y = QUuid::createUuid();

using Target = FlowSelection::PointerTarget;

struct PressCase {
    const char* name;
    QSet<QUuid> nodesBefore, connectionsBefore;
    Target target;
    bool toggling;
    QSet<QUuid> nodesAfter, connectionsAfter;
};

}  // namespace

TEST(FlowSelectionTest, APressLeavesTheSelectionItsRulesSay)
{
    const PressCase cases[] = {
        {"card alone", {B}, {X}, Target::node(A), false, {A}, {}},
        // A press on a selected card keeps everything, so a drag moves it all.
        {"selected card keeps all", {A, B}, {X}, Target::node(A), false, {A, B}, {X}},
        {"ctrl adds a card", {B}, {X}, Target::node(A), true, {A, B}, {X}},
        {"ctrl removes a card", {A, B}, {X}, Target::node(A), true, {B}, {X}},
        {"connection alone", {A}, {Y}, Target::connection(X), false, {}, {X}},
        {"selected connection alone", {A}, {X, Y}, Target::connection(X), false, {}, {X}},
        {"ctrl adds a connection", {A}, {Y}, Target::connection(X), true, {A}, {X, Y}},
        {"ctrl removes a connection", {A}, {X, Y}, Target::connection(X), true, {A}, {Y}},
        {"empty canvas clears", {A}, {X}, Target{}, false, {}, {}},
        // Ctrl on empty canvas pans; the selection stays.
        {"ctrl on empty canvas", {A}, {X}, Target{}, true, {A}, {X}},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlowSelection selection;
        selection.setNodeIDs(c.nodesBefore);
        selection.setConnectionIDs(c.connectionsBefore);
        selection.press(c.target, c.toggling);
        EXPECT_EQ(selection.nodeIDs(), c.nodesAfter);
        EXPECT_EQ(selection.connectionIDs(), c.connectionsAfter);
    }
}

// The announcements keep the model's rule: an assignment only on a change,
// clearing and toggling always.
TEST(FlowSelectionTest, APressAnnouncesWhatItChanged)
{
    FlowSelection selection;
    SignalCounter nodes(&selection, &FlowSelection::nodeIDsChanged);
    SignalCounter connections(&selection, &FlowSelection::connectionIDsChanged);

    selection.press(Target::node(A), false);
    EXPECT_EQ(nodes.take(), 1);
    EXPECT_EQ(connections.take(), 0);
    selection.press(Target::node(A), false);
    EXPECT_EQ(nodes.take(), 0);

    selection.press(Target::connection(X), true);
    EXPECT_EQ(connections.take(), 1);
    selection.press(Target::connection(X), true);
    EXPECT_EQ(connections.take(), 1);
    EXPECT_EQ(nodes.take(), 0);

    selection.press(Target{}, false);
    EXPECT_EQ(nodes.take(), 1);
    EXPECT_EQ(connections.take(), 1);
    selection.press(Target{}, true);
    EXPECT_EQ(nodes.take() + connections.take(), 0);
}

TEST(FlowSelectionTest, AMenuPressSelectsAnUnselectedCardAlone)
{
    FlowSelection selection;
    selection.setNodeIDs({A, B});
    selection.setConnectionIDs({X});
    EXPECT_FALSE(selection.selectUnlessSelected(A));
    EXPECT_EQ(selection.nodeIDs(), (QSet<QUuid>{A, B}));
    EXPECT_EQ(selection.connectionIDs(), QSet<QUuid>{X});

    selection.setNodeIDs({B});
    EXPECT_TRUE(selection.selectUnlessSelected(A));
    EXPECT_EQ(selection.nodeIDs(), QSet<QUuid>{A});
    EXPECT_TRUE(selection.connectionIDs().isEmpty());
}

TEST(FlowSelectionTest, ARubberBandSelectsExactlyWhatItCovers)
{
    FlowSelection selection;
    selection.setNodeIDs({A});
    selection.setConnectionIDs({X});
    EXPECT_TRUE(selection.selectCovered({B}, {}));
    EXPECT_EQ(selection.nodeIDs(), QSet<QUuid>{B});
    EXPECT_TRUE(selection.connectionIDs().isEmpty());
    EXPECT_TRUE(selection.selectCovered({}, {Y}));
    EXPECT_EQ(selection.connectionIDs(), QSet<QUuid>{Y});
    EXPECT_FALSE(selection.selectCovered({}, {}));
    EXPECT_TRUE(selection.isEmpty());
}
