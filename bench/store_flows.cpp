// Saving and loading whole flows on real database files.
#include "store/databasemanager.h"
#include "store/workflowrows.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

// A chain of `nodes` nodes with a configuration of a few fields each, the
// shape of an ordinary flow.
StoredFlowRow flowOf(int nodes, int index = 0)
{
    StoredFlowRow flow;
    flow.id = QUuid::createUuid();
    flow.name = QStringLiteral("Flow %1").arg(index);
    flow.createdAt = kCreated;
    flow.updatedAt = kCreated.addSecs(index);
    QUuid previous;
    for (int i = 0; i < nodes; ++i) {
        StoredNodeRow node;
        node.id = QUuid::createUuid();
        node.typeID = i == 0 ? QStringLiteral("trigger.folder") : QStringLiteral("action.move");
        node.x = 120.0 * i;
        node.y = 80.0;
        node.config = {{"path", QStringLiteral("~/Downloads/incoming/%1").arg(i)},
                       {"overwrite", false},
                       {"retries", 3},
                       {"pattern", QStringLiteral("*.pdf")}};
        flow.nodes.append(node);
        if (!previous.isNull())
            flow.connections.append({QUuid::createUuid(), previous, "outlet_out", node.id, "inlet_in"});
        previous = node.id;
    }
    return flow;
}

void BM_SaveFlowOf200Nodes(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    const StoredFlowRow flow = flowOf(200);
    for (auto _ : state) {
        auto session = db.session();
        if (!session || !writeFlowRows(*session, flow))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveFlowOf200Nodes)->Unit(benchmark::kMillisecond);

void BM_LoadFlowOf200Nodes(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    const StoredFlowRow flow = flowOf(200);
    {
        auto session = db.session();
        if (!session || !writeFlowRows(*session, flow))
            state.SkipWithError("save failed");
    }
    for (auto _ : state) {
        auto session = db.session();
        auto loaded = session ? readFlowRows(*session, flow.id) : std::unexpected(session.error());
        if (!loaded || loaded->size() != 1)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadFlowOf200Nodes)->Unit(benchmark::kMillisecond);

void BM_LoadAll1000FlowsOf20Nodes(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    {
        auto session = db.session();
        if (!session)
            state.SkipWithError("setup failed");
        for (int i = 0; i < 1000; ++i) {
            if (!writeFlowRows(*session, flowOf(20, i)))
                state.SkipWithError("save failed");
        }
    }
    for (auto _ : state) {
        auto session = db.session();
        auto loaded = session ? readFlowRows(*session) : std::unexpected(session.error());
        if (!loaded || loaded->size() != 1000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadAll1000FlowsOf20Nodes)->Unit(benchmark::kMillisecond);

} // namespace
