// Saving and loading whole flows on real database files.
#include "store/databasemanager.h"
#include "store/workflowstore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

// A chain of `nodes` nodes with a configuration of a few fields each, the
// shape of an ordinary flow.
std::unique_ptr<Workflow> flowOf(int nodes, int index = 0)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = QStringLiteral("Flow %1").arg(index);
    flow.createdAt = kCreated;
    flow.updatedAt = kCreated.addSecs(index);
    QUuid previous;
    for (int i = 0; i < nodes; ++i) {
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = i == 0 ? QStringLiteral("trigger.folder") : QStringLiteral("action.move");
        node.position = QPointF(120.0 * i, 80.0);
        node.config = {{"path", QStringLiteral("~/Downloads/incoming/%1").arg(i)},
                       {"overwrite", false},
                       {"retries", 3},
                       {"pattern", QStringLiteral("*.pdf")}};
        flow.nodes.insert(node.id, node);
        if (!previous.isNull()) {
            const Connection connection{QUuid::createUuid(), previous, "outlet_out", node.id, "inlet_in"};
            flow.connections.insert(connection.id, connection);
        }
        previous = node.id;
    }
    return Workflow::fromSnapshot(flow);
}

void BM_SaveFlowOf200Nodes(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    WorkflowStore store(db);
    const auto flow = flowOf(200);
    for (auto _ : state) {
        if (!store.save(*flow))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveFlowOf200Nodes)->Unit(benchmark::kMillisecond);

void BM_LoadFlowOf200Nodes(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    WorkflowStore store(db);
    const auto flow = flowOf(200);
    if (!store.save(*flow))
        state.SkipWithError("save failed");
    for (auto _ : state) {
        auto loaded = store.workflow(flow->id());
        if (!loaded || !*loaded || (*loaded)->nodes().size() != 200)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadFlowOf200Nodes)->Unit(benchmark::kMillisecond);

void BM_LoadAll1000FlowsOf20Nodes(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    WorkflowStore store(db);
    for (int i = 0; i < 1000; ++i) {
        if (!store.save(*flowOf(20, i)))
            state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        auto loaded = store.loadAll();
        if (!loaded || loaded->size() != 1000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadAll1000FlowsOf20Nodes)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_LoadAll1000FlowSnapshotsOf20Nodes(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    WorkflowStore store(db);
    for (int i = 0; i < 1000; ++i) {
        if (!store.save(*flowOf(20, i)))
            state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        auto loaded = store.loadAllSnapshots();
        if (!loaded || loaded->size() != 1000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadAll1000FlowSnapshotsOf20Nodes)->Unit(benchmark::kMillisecond);

} // namespace
