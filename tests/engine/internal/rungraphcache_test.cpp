#include "engine/internal/rungraphcache.h"

#include "support/enginetestkit.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Edit {
    const char* what;
    std::function<void(FlowKit&)> apply;
    // What the rebuilt graph must show of the edit.
    std::function<bool(const RunGraph&, FlowKit&)> shows;
};

int nodeIndex(const RunGraph& graph, FlowKit& kit, const char* name)
{
    return graph.index(kit.id(QString::fromLatin1(name)));
}

TEST(RunGraphCache, EveryKindOfEditBuildsAFreshGraph)
{
    const Edit edits[] = {
        { "node added", [](FlowKit& kit) { kit.add("C", "test.step"); },
          [](const RunGraph& g, FlowKit& kit) { return nodeIndex(g, kit, "C") >= 0; } },
        { "node removed",
          [](FlowKit& kit) {
              Workflow::NodeMap nodes = kit.flow->nodes();
              nodes.remove(kit.id("B"));
              kit.flow->setNodes(nodes);
          },
          [](const RunGraph& g, FlowKit& kit) { return g.nodes[size_t(nodeIndex(g, kit, "B"))].phantom; } },
        { "connection added", [](FlowKit& kit) { kit.connect("T", "B"); },
          [](const RunGraph& g, FlowKit& kit) { return g.nodes[size_t(nodeIndex(g, kit, "B"))].incoming.size() == 2; } },
        { "connection removed", [](FlowKit& kit) { kit.flow->setConnections({}); },
          [](const RunGraph& g, FlowKit&) { return g.edges.empty(); } },
        { "configuration", [](FlowKit& kit) { kit.flow->node(kit.id("A"))->setConfigValue("onError", AnyCodable(QStringLiteral("continue"))); },
          [](const RunGraph& g, FlowKit& kit) { return g.nodes[size_t(nodeIndex(g, kit, "A"))].onError == "continue"; } },
        { "disabled flag", [](FlowKit& kit) { kit.flow->node(kit.id("A"))->setDisabled(true); },
          [](const RunGraph& g, FlowKit& kit) { return g.nodes[size_t(nodeIndex(g, kit, "A"))].disabled; } },
        { "custom name", [](FlowKit& kit) { kit.flow->node(kit.id("A"))->setCustomName(QStringLiteral("Renamed")); },
          [](const RunGraph& g, FlowKit& kit) { return g.nodes[size_t(nodeIndex(g, kit, "A"))].displayName == "Renamed"; } },
        { "flow name", [](FlowKit& kit) { kit.flow->setName(QStringLiteral("Another name")); },
          [](const RunGraph& g, FlowKit&) { return g.workflowName == "Another name"; } },
        { "node type defined",
          [](FlowKit& kit) {
              NodeTypeDefinition definition;
              definition.id = QStringLiteral("test.step");
              definition.name = QStringLiteral("Step");
              definition.category = NodeCategory::Trigger;
              kit.types.registerDefinition(definition);
          },
          [](const RunGraph& g, FlowKit& kit) { return g.nodes[size_t(nodeIndex(g, kit, "A"))].isEntry; } },
    };
    for (const Edit& edit : edits) {
        FlowKit kit;
        kit.add("T", "test.trigger");
        kit.add("A", "test.step");
        kit.add("B", "test.step");
        kit.connect("T", "A");
        kit.connect("A", "B");
        RunGraphCache cache;
        const auto first = cache.graph(kit.flow->snapshot(), kit.types);
        // The next run of the same version shares the graph, even from a
        // snapshot taken afresh.
        EXPECT_EQ(cache.graph(kit.flow->snapshot(), kit.types), first) << edit.what;
        EXPECT_EQ(cache.builds(), 1u) << edit.what;

        edit.apply(kit);
        const auto rebuilt = cache.graph(kit.flow->snapshot(), kit.types);
        EXPECT_NE(rebuilt, first) << edit.what;
        EXPECT_TRUE(edit.shows(*rebuilt, kit)) << edit.what;
        EXPECT_EQ(cache.graph(kit.flow->snapshot(), kit.types), rebuilt) << edit.what;
        EXPECT_EQ(cache.builds(), 2u) << edit.what;
    }
}

TEST(RunGraphCache, HoldsAtMostItsCapacityOfFlows)
{
    RunGraphCache cache(2);
    FlowKit kits[3];
    for (FlowKit& kit : kits)
        kit.add("T", "test.trigger");
    const auto first = cache.graph(kits[0].flow->snapshot(), kits[0].types);
    cache.graph(kits[1].flow->snapshot(), kits[1].types);
    cache.graph(kits[0].flow->snapshot(), kits[0].types); // used lately: stays
    cache.graph(kits[2].flow->snapshot(), kits[2].types); // the second goes
    EXPECT_EQ(cache.builds(), 3u);
    EXPECT_EQ(cache.graph(kits[0].flow->snapshot(), kits[0].types), first);
    cache.graph(kits[1].flow->snapshot(), kits[1].types);
    EXPECT_EQ(cache.builds(), 4u);
}

TEST(RunGraphCache, RunsOfOneVersionShareTheGraphAndSeeEveryEdit)
{
    FlowKit kit;
    kit.add("T", "test.trigger");
    kit.add("A", "test.step");
    kit.add("Each", "test.items", { { "count", AnyCodable(3.0) } });
    kit.add("Body", "test.step");
    kit.connect("T", "A");
    kit.connect("A", "Each");
    kit.connect("Each", "Body", "outlet_loop");
    WorkflowEngine engine = kit.makeEngine();

    ExecutionRun run = kit.run(engine, "T");
    ASSERT_EQ(run.status, ExecutionRunStatus::Completed);
    const auto builds = RunGraphCache::shared().builds();
    run = kit.run(engine, "T");
    ASSERT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(RunGraphCache::shared().builds(), builds) << "a second run of the same version builds nothing";

    kit.flow->node(kit.id("A"))->setCustomName(QStringLiteral("Renamed"));
    kit.flow->node(kit.id("Body"))->setDisabled(true);
    run = kit.run(engine, "T");
    EXPECT_EQ(RunGraphCache::shared().builds(), builds + 1);
    EXPECT_EQ(run.nodeResults[kit.id("A")].nodeName, "Renamed");
    EXPECT_TRUE(run.nodeResults[kit.id("Body")].status.is(NodeExecutionStatus::Kind::disabled));
}

} // namespace
