// The canvas's commands on a flow model alone: no scene, no view.
#include "ui/canvas/canvascommands.h"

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
            model->clearSelection();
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
        model->setSelectedNodeIDs(c.selected(*this));
        c.run(*this);
        EXPECT_EQ(kit.flow->nodes().size(), c.nodes);
        EXPECT_EQ(kit.flow->connections().size(), c.connections);
        EXPECT_EQ(model->selectedNodeIDs().size(), c.selectedNodes);
        EXPECT_EQ(model->selectedConnectionIDs().size(), c.selectedConnections);
    }
}

TEST_F(Commands, PlacesWhatItAddsOnTheGrid)
{
    model->setSelectedNodeIDs({a});
    commands().duplicateSelection();
    const WorkflowNodePtr copy = kit.flow->node(*model->selectedNodeIDs().begin());
    EXPECT_EQ(copy->position(), QPointF(140, 140));
    EXPECT_EQ(copy->config().value("k").stringValue(), QStringLiteral("v"));

    model->setSelectedNodeIDs({a, b});
    commands().copySelection();
    commands().pasteNodes({507, 493});
    QList<QPointF> pasted;
    for (const QUuid& id : model->selectedNodeIDs())
        pasted << kit.flow->node(id)->position();
    std::sort(pasted.begin(), pasted.end(), [](QPointF l, QPointF r) { return l.x() < r.x(); });
    EXPECT_EQ(pasted, (QList<QPointF>{{400, 500}, {600, 500}})) << "around the anchor, on the grid";
    commands().pasteNodes({507, 493});
    const WorkflowNodePtr second = kit.flow->node(*model->selectedNodeIDs().begin());
    EXPECT_EQ(std::fmod(second->position().x(), 20.0), 0) << "a second paste moves 40 points on";

    const WorkflowNodePtr dropped = commands().dropNodeType("test.step", {413, 311});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->position(), QPointF(300, 300)) << "the card's middle under the point, then on the grid";

    model->setSelectedNodeIDs({a});
    commands().nudgeSelection(20, -20);
    EXPECT_EQ(kit.node("A")->position(), QPointF(120, 80));
}
