// The canvas's commands on a flow model alone: no scene, no view.
#include "ui/canvas/canvascommands.h"

#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "ui/editor/modelfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

struct Commands : ModelFixture {
    Commands()
    {
        reset();
        open();
    }
    // Two nodes A → B (B disabled), nothing selected, an empty clipboard.
    void reset()
    {
        CanvasCommands::clearNodeClipboard();
        kit.flow->setConnections({});
        kit.flow->setNodes({});
        a = kit.add("A", "test.step", {{"k", "v"}}, false, {100, 100});
        b = kit.add("B", "test.step", {}, true, {300, 100});
        ab = kit.connect("A", "B");
        if (model)
            model->selection().clear();
    }
    ~Commands() override { CanvasCommands::clearNodeClipboard(); }
    CanvasCommands commands() { return CanvasCommands(*model, types); }
    QUuid a, b, ab;
};

}  // namespace

TEST_F(Commands, EachCommandChangesTheFlowAndTheSelection)
{
    struct Case {
        const char* name;
        QSet<QUuid> (*selected)(Commands&);
        void (*run)(Commands&);
        qsizetype nodes, connections, selectedNodes, selectedConnections;
    };
    const auto onlyA = [](Commands& c) { return QSet<QUuid>{c.a}; };
    const auto none = [](Commands&) { return QSet<QUuid>{}; };
    const Case cases[] = {
        {"select all", none, [](Commands& c) { c.commands().selectAll(); }, 2, 1, 2, 1},
        {"delete the selected node and its connection", onlyA,
         [](Commands& c) { EXPECT_TRUE(c.commands().deleteSelection()); }, 1, 0, 0, 0},
        {"delete with nothing selected", none, [](Commands& c) { EXPECT_FALSE(c.commands().deleteSelection()); }, 2, 1, 0, 0},
        {"duplicate", onlyA, [](Commands& c) { c.commands().duplicateSelection(); }, 3, 1, 1, 0},
        {"copy and paste twice", onlyA,
         [](Commands& c) {
             c.commands().copySelection();
             c.commands().pasteNodes({500, 500});
             c.commands().pasteNodes({500, 500});
         },
         4, 1, 1, 0},
        {"drop a known type", none, [](Commands& c) { EXPECT_TRUE(c.commands().dropNodeType("test.step", {400, 300})); }, 3, 1, 1, 0},
        {"drop an unknown type", none, [](Commands& c) { EXPECT_FALSE(c.commands().dropNodeType("no.such", {0, 0})); }, 2, 1, 0, 0},
        {"toggle disabled", onlyA, [](Commands& c) { EXPECT_TRUE(c.commands().toggleDisabledSelection()); }, 2, 1, 1, 0},
        {"nudge", onlyA, [](Commands& c) { c.commands().nudgeSelection(20, -20); }, 2, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        model->selection().setNodeIDs(c.selected(*this));
        c.run(*this);
        EXPECT_EQ(kit.flow->nodes().size(), c.nodes);
        EXPECT_EQ(kit.flow->connections().size(), c.connections);
        EXPECT_EQ(model->selection().nodeIDs().size(), c.selectedNodes);
        EXPECT_EQ(model->selection().connectionIDs().size(), c.selectedConnections);
    }
}

TEST_F(Commands, PlacesWhatItAddsOnTheGrid)
{
    model->selection().setNodeIDs({a});
    commands().duplicateSelection();
    const WorkflowNodePtr copy = kit.flow->node(*model->selection().nodeIDs().begin());
    EXPECT_EQ(copy->position(), QPointF(140, 140));
    EXPECT_EQ(copy->config().value("k").stringValue(), QStringLiteral("v"));

    model->selection().setNodeIDs({a, b});
    commands().copySelection();
    commands().pasteNodes({507, 493});
    QList<QPointF> pasted;
    for (const QUuid& id : model->selection().nodeIDs())
        pasted << kit.flow->node(id)->position();
    std::sort(pasted.begin(), pasted.end(), [](QPointF l, QPointF r) { return l.x() < r.x(); });
    EXPECT_EQ(pasted, (QList<QPointF>{{400, 500}, {600, 500}})) << "around the anchor, on the grid";
    commands().pasteNodes({507, 493});
    const WorkflowNodePtr second = kit.flow->node(*model->selection().nodeIDs().begin());
    EXPECT_EQ(std::fmod(second->position().x(), 20.0), 0) << "a second paste moves 40 points on";

    const WorkflowNodePtr dropped = commands().dropNodeType("test.step", {413, 311});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->position(), QPointF(300, 300)) << "the card's middle under the point, then on the grid";

    model->selection().setNodeIDs({a});
    commands().nudgeSelection(20, -20);
    EXPECT_EQ(kit.node("A")->position(), QPointF(120, 80));
}

// The "Add Node" menu's choice on empty canvas and at the end of a drag from
// either side of a connection: where the node lands, what joins it, and the
// selection.
TEST_F(Commands, AMenuNodeLandsOnTheGridJoinedToTheDragsPort)
{
    using PortEnd = CanvasCommands::PortEnd;
    struct Case {
        const char* name;
        QString type;
        std::optional<PortEnd> (*from)(Commands&);
        bool added;
        std::optional<std::pair<QString, QString>> joined;  // source and target names, "new" for the new node
    };
    const auto none = [](Commands&) { return std::optional<PortEnd>(); };
    const auto aOutlet = [](Commands& c) { return std::optional<PortEnd>(PortEnd{c.a, "outlet_0", PortDirection::Outlet}); };
    const auto bInlet = [](Commands& c) { return std::optional<PortEnd>(PortEnd{c.b, "inlet_0", PortDirection::Inlet}); };
    const Case cases[] = {
        {"on empty canvas", "test.step", none, true, std::nullopt},
        {"from an outlet: the new node's first inlet", "test.step", aOutlet, true, std::pair<QString, QString>{"A", "new"}},
        {"from an inlet: the new node's first outlet", "test.step", bInlet, true, std::pair<QString, QString>{"new", "B"}},
        {"from an outlet to a type without inlets", "trigger.manual", aOutlet, true, std::nullopt},
        {"an unknown type at a drag's end", "no.such", aOutlet, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QSet<QUuid> before = QSet<QUuid>(kit.flow->nodes().keyBegin(), kit.flow->nodes().keyEnd());
        EXPECT_EQ(commands().addNodeFromMenu(c.type, {413, 311}, c.from(*this)), c.added);
        const QSet<QUuid> added = QSet<QUuid>(kit.flow->nodes().keyBegin(), kit.flow->nodes().keyEnd()) - before;
        ASSERT_EQ(added.size(), 1);
        const QUuid node = *added.cbegin();
        EXPECT_EQ(kit.flow->node(node)->position(), QPointF(420, 320));
        EXPECT_EQ(model->selection().nodeIDs(), c.added ? QSet<QUuid>{node} : QSet<QUuid>{});
        const auto idOf = [&](const QString& name) { return name == u"new" ? node : kit.id(name); };
        EXPECT_EQ(kit.flow->connections().size(), c.joined ? 2 : 1);
        if (c.joined) {
            const bool found = std::any_of(kit.flow->connections().cbegin(), kit.flow->connections().cend(),
                                           [&](const Connection& connection) {
                                               return connection.sourceNodeID == idOf(c.joined->first)
                                                      && connection.targetNodeID == idOf(c.joined->second);
                                           });
            EXPECT_TRUE(found);
        }
    }
}

// Whether a connection being drawn may end on a port, from either side: A → B
// stands, so B back to A would close a cycle. A second A → B is no cycle
// (the flow refuses the repeat when it is dropped).
TEST_F(Commands, AConnectionMayNotEndOnItsOwnNodeOrCloseACycle)
{
    using PortEnd = CanvasCommands::PortEnd;
    const PortEnd aIn{a, "inlet_0", PortDirection::Inlet}, aOut{a, "outlet_0", PortDirection::Outlet};
    const PortEnd bIn{b, "inlet_0", PortDirection::Inlet}, bOut{b, "outlet_0", PortDirection::Outlet};
    struct Case {
        const char* name;
        PortEnd from, to;
        bool joins;
    };
    const Case cases[] = {
        {"own node", aOut, aIn, false},
        {"own node from the inlet", aIn, aOut, false},
        {"cycle", bOut, aIn, false},
        {"cycle from the inlet", aIn, bOut, false},
        {"along the flow", aOut, bIn, true},
        {"along the flow from the inlet", bIn, aOut, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(commands().canJoin(c.from, c.to), c.joins) << c.name;
}

TEST_F(Commands, TheMenusFollowTheSelectionAndTheDragsSide)
{
    const QUuid c = kit.add("C", "test.step", {}, true, {500, 100});
    struct Case {
        QSet<QUuid> selected;
        QString title;
    };
    const Case cases[] = {
        {{}, "Disable Node"}, {{a}, "Disable Node"}, {{b}, "Enable Node"}, {{a, b}, "Disable 2 Nodes"}, {{b, c}, "Enable 2 Nodes"},
    };
    for (const Case& row : cases) {
        model->selection().setNodeIDs(row.selected);
        const CanvasMenu menu = commands().nodeMenu();
        EXPECT_EQ(menu.titles(), (QStringList{row.title, "-", "Delete"}));
    }
    const auto categories = [&](std::optional<PortDirection> direction) {
        return CanvasCommands::addNodeMenu(types, direction).titles();
    };
    EXPECT_TRUE(categories(std::nullopt).contains("Triggers"));
    EXPECT_FALSE(categories(PortDirection::Outlet).contains("Triggers")) << "a trigger has no inlet to join";
    EXPECT_TRUE(categories(PortDirection::Inlet).contains("Triggers"));
}

// A viewer card's copy pill copies the log viewer's text before the time
// series, and its close button takes the node and what it showed.
TEST_F(Commands, AViewerCardCopiesWhatItShowsAndClosesWithIt)
{
    const QUuid viewer = kit.add("V", "utility.log_viewer", {}, false, {0, 300});
    EXPECT_FALSE(commands().viewerText(viewer));
    timeSeries.append(viewer, 3, clock.now(), 10);
    const std::optional<QString> csv = commands().viewerText(viewer);
    ASSERT_TRUE(csv);
    logViewers.setPayload(viewer, PayloadValue::string("hello"));
    const std::optional<QString> text = commands().viewerText(viewer);
    ASSERT_TRUE(text);
    EXPECT_NE(*text, *csv) << "the log viewer's text comes first";
    EXPECT_TRUE(text->contains("hello"));

    model->selection().setNodeIDs({viewer});
    commands().removeViewer(viewer);
    EXPECT_FALSE(kit.flow->node(viewer));
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty());
    EXPECT_FALSE(commands().viewerText(viewer)) << "nothing it showed is left behind";
}
