// The editor model's history on a real database: showing a past run of a
// large flow on its canvas, paging back through a long history, and an
// editor left open while a busy flow stores runs.
#include "catalog/nodetyperegistry.h"
#include "support/editormodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// The process's resident memory, in MB.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * 4096.0 / 1e6 : 0.0;
}

// One run of a busy flow as its trigger's launcher stores and announces it,
// `n` tenths of a second after `start` (ten runs a second).
void storeAndAnnounce(Editor& editor, const QDateTime& start, qint64 n)
{
    const QDateTime at = start.addMSecs(100 * n);
    ExecutionRun run{QUuid::createUuid(), editor.flow->id(), at, at.addMSecs(40), ExecutionRunStatus::Completed, {}};
    for (const WorkflowNodePtr& node : editor.flow->nodes()) {
        auto record = NodeExecutionRecord::started(node->id(), QStringLiteral("Step"), "bench.step", at);
        record.status = NodeExecutionStatus::success();
        record.endTime = at.addMSecs(5);
        record.outputPayload = Payload{{"body", PayloadValue::string(QString(400, u'x'))},
                                       {"n", PayloadValue::number(double(n))}};
        run.storeRecord(record);
    }
    if (!editor.store->save(run))
        qFatal("saving a run failed");
    editor.bench->center.post(Notifications::workflowRunFinished, nullptr,
                              {{QStringLiteral("workflowID"), QVariant::fromValue(editor.flow->id())},
                               {QStringLiteral("runID"), QVariant::fromValue(run.id)}});
}

// An editor left open on a flow that stores ten runs a second: each run from
// its save and announcement until it is on show. After `range(0)` runs
// taken in first (minutes of a busy flow), the cost of a run and what the
// history keeps (`shown`) stay what they were at the start; `rss_mb` is the
// process's memory after the timed runs.
void BM_EditorOpenWhileRunsAreStored(benchmark::State& state)
{
    Editor editor(5, 0, 0);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    qint64 n = 0;
    for (; n < state.range(0); ++n) {
        storeAndAnnounce(editor, start, n);
        if (n % 10 == 9)
            editor.settle();
    }
    editor.settle();
    const double before = residentMegabytes();
    for (auto _ : state) {
        storeAndAnnounce(editor, start, n++);
        editor.settle();
    }
    state.counters["shown"] = double(editor.model->history().runs().size());
    state.counters["rss_mb"] = residentMegabytes();
    state.counters["rss_growth_mb"] = residentMegabytes() - before;
}
BENCHMARK(BM_EditorOpenWhileRunsAreStored)->Arg(0)->Arg(3000)->Iterations(600)->Unit(benchmark::kMillisecond);

// Back from an editor whose flow stores runs faster than their reads come
// back: the model goes at once, whatever the history thread still has.
void BM_LeaveEditorWhileRunsAreTakenIn(benchmark::State& state)
{
    Editor editor(5, 0, 0);
    const QDateTime start = QDateTime::currentDateTimeUtc();
    qint64 n = 0;
    double worstMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor.bench->reopen(editor.flow);
        editor.model = editor.bench->model.get();
        for (int i = 0; i < 30; ++i)
            storeAndAnnounce(editor, start, n++);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        editor.bench->model.reset();
        worstMs = std::max(worstMs, double(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        editor.bench->historyReads.waitForIdle();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    editor.bench->reopen(editor.flow);
    editor.model = editor.bench->model.get();
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_LeaveEditorWhileRunsAreTakenIn)->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace
