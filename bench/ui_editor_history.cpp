// The editor model's history on a real database: showing a past run of a
// large flow on its canvas, and paging back through a long history.
#include "catalog/nodetyperegistry.h"
#include "support/editormodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

// No holds at all: the displays stay empty.
struct Editor {
    explicit Editor(int nodes, int storedRuns, int recordsPerRun)
    {
        NodeTypeDefinition step;
        step.id = "bench.step";
        step.name = "Step";
        step.category = NodeCategory::Action;
        types.registerDefinition(step);
        flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"), types, SystemClock::shared());
        QList<QUuid> ids;
        for (int i = 0; i < nodes; ++i) {
            auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), "bench.step", QPointF(i * 240, 0),
                                                       AnyCodable::Map{});
            flow->putNode(node);
            if (!ids.isEmpty())
                flow->putConnection({QUuid::createUuid(), ids.last(), "outlet_yes", node->id(), "inlet_in"});
            ids << node->id();
        }
        bench = std::make_unique<BenchEditorModel>(types, flow, [&](ExecutionStore& store) {
            for (int r = 0; r < storedRuns; ++r) {
                ExecutionRun run{QUuid::createUuid(), flow->id(), kStart.addSecs(r), kStart.addSecs(r + 1),
                                 ExecutionRunStatus::Completed, {}};
                for (int i = 0; i < std::min(recordsPerRun, nodes); ++i) {
                    auto record = NodeExecutionRecord::started(ids[i], QStringLiteral("Step %1").arg(i), "bench.step",
                                                               kStart.addSecs(r).addMSecs(i));
                    record.status = NodeExecutionStatus::success();
                    record.endTime = record.startTime.addMSecs(2);
                    record.annotation = i % 2 ? std::optional<QString>("Yes") : std::nullopt;
                    record.outputPayload = Payload{{"value", PayloadValue::number(i)}};
                    run.storeRecord(record);
                }
                if (!store.save(run))
                    qFatal("saving the history failed");
            }
        });
        model = bench->model.get();
        store = bench->store.get();
    }
    void settle() { bench->settle(); }

    NodeTypeRegistry types;
    std::shared_ptr<Workflow> flow;
    std::unique_ptr<BenchEditorModel> bench;
    WorkflowViewModel* model = nullptr;
    ExecutionStore* store = nullptr;
};

// Choosing a past run of a 500-node flow: the selection and the canvas pass
// that shows every node's status, annotation and the lit path.
void BM_SelectPastRunOf500NodeFlow(benchmark::State& state)
{
    Editor editor(500, 2, 500);
    WorkflowViewModel& vm = *editor.model;
    const QUuid runs[2] = {vm.history().runs()[0].id, vm.history().runs()[1].id};
    int i = 0;
    for (auto _ : state) {
        vm.history().selectRun(runs[i++ % 2]);
        vm.applyRunAnnotations();
    }
    state.counters["lit"] = double(vm.historicalGlowConnectionIDs().size());
}
BENCHMARK(BM_SelectPastRunOf500NodeFlow)->Unit(benchmark::kMillisecond);

// One "Load more..." of a flow with 10,000 stored runs, from the call to the
// page on show (the read on the model's background thread and the merge on
// the main thread); deep pages cost the same as the first.
void BM_PageFlowWith10000Runs(benchmark::State& state)
{
    Editor editor(5, 10'000, 3);
    WorkflowViewModel& vm = *editor.model;
    for (auto _ : state) {
        if (!vm.history().hasMoreRuns()) {
            state.PauseTiming();
            vm.history().loadFirstPage();
            editor.settle();
            state.ResumeTiming();
        }
        vm.history().loadMore();
        editor.settle();
    }
    state.counters["shown"] = double(vm.history().runs().size());
}
BENCHMARK(BM_PageFlowWith10000Runs)->Unit(benchmark::kMillisecond);

// The main thread's share of a page: the one event that hands the read
// page over and merges it into the history (the read itself runs on the
// model's background thread).
void BM_PageMergeOnMainThread(benchmark::State& state)
{
    Editor editor(5, 10'000, 3);
    WorkflowViewModel& vm = *editor.model;
    qint64 mainThreadNs = 0;
    for (auto _ : state) {
        if (!vm.history().hasMoreRuns()) {
            vm.history().loadFirstPage();
            editor.settle();
        }
        vm.history().loadMore();
        while (vm.history().isLoading()) {
            QElapsedTimer timer;
            timer.start();
            QCoreApplication::processEvents();
            const qint64 spent = timer.nsecsElapsed();
            if (!vm.history().isLoading())
                mainThreadNs += spent;
        }
    }
    state.counters["main_ms_per_page"] = double(mainThreadNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_PageMergeOnMainThread)->Unit(benchmark::kMillisecond);

// The keyed query alone, deep in the history, and the rows made into runs.
void BM_KeyedPageRead(benchmark::State& state)
{
    Editor editor(5, 10'000, 3);
    const ExecutionRun anchor{QUuid::createUuid(), editor.flow->id(), kStart.addSecs(5000), std::nullopt,
                              ExecutionRunStatus::Completed, {}};
    for (auto _ : state) {
        auto rows = editor.store->runsBefore(editor.flow->id(), anchor.startTime, anchor.id, 50);
        if (!rows || rows->size() != 50)
            state.SkipWithError("page query failed");
        if (state.range(0)) {
            for (const ExecutionRunSummary& row : *rows)
                benchmark::DoNotOptimize(ExecutionStore::makeRun(row));
        }
    }
}
BENCHMARK(BM_KeyedPageRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
