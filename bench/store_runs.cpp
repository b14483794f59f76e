// Saving a run and reading the run history back, on real database files.
#include "store/databasemanager.h"
#include "store/executionstore.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

// A finished run of `nodes` node records, each with a small input and output
// payload, the shape of an ordinary run of a mid-sized flow.
ExecutionRun runWithRecords(const QUuid& flow, int nodes)
{
    ExecutionRun run = ExecutionRun::started(flow, kStart);
    for (int i = 0; i < nodes; ++i) {
        auto record = NodeExecutionRecord::started(QUuid::createUuid(), QStringLiteral("Node %1").arg(i),
                                                   "action.example", kStart.addMSecs(i));
        record.endTime = kStart.addMSecs(i + 3);
        record.status = NodeExecutionStatus::success();
        record.inputPayload = Payload{{"path", PayloadValue::file("/home/user/Downloads/report.pdf")},
                                      {"size", PayloadValue::number(48213)}};
        record.outputPayload = record.inputPayload->merging(
            Payload{{"moved", PayloadValue::boolean(true)}, {"note", PayloadValue::string("moved to archive")}});
        run.storeRecord(record);
    }
    run.status = ExecutionRunStatus::Completed;
    run.endTime = kStart.addSecs(1);
    return run;
}

void BM_SaveRunWith100Records(benchmark::State& state)
{
    QTemporaryDir folder;
    DatabaseManager db(folder.filePath("bench.db"));
    ExecutionStore store(db, folder.filePath("execution-blobs"));
    ExecutionRun run = runWithRecords(QUuid::createUuid(), 100);
    for (auto _ : state) {
        run.id = QUuid::createUuid();
        if (!store.save(run))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveRunWith100Records)->Unit(benchmark::kMillisecond);

// 100,000 stored runs over 10 flows, written straight into the table.
struct History {
    static constexpr int kFlows = 10;
    static constexpr int kRunsPerFlow = 10'000;

    QTemporaryDir folder;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<ExecutionStore> store;
    QList<QUuid> flows;

    History()
    {
        db = std::make_unique<DatabaseManager>(folder.filePath("history.db"));
        store = std::make_unique<ExecutionStore>(*db, folder.filePath("execution-blobs"));
        auto session = db->session();
        const QString results = *encodeResults();
        auto filled = session->inTransaction([&]() -> std::expected<void, DatabaseError> {
            for (int f = 0; f < kFlows; ++f) {
                flows << QUuid::createUuid();
                auto flow = session->prepare("INSERT INTO workflows (id, name, created_at, updated_at) "
                                             "VALUES (?1, 'Flow', 0.0, 0.0)");
                flow->bindId(1, flows.last());
                if (auto done = flow->run(); !done)
                    return done;
            }
            auto insert = session->prepare(
                "INSERT INTO executions (id, workflow_id, start_time, end_time, status, results_json) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
            for (int i = 0; i < kFlows * kRunsPerFlow; ++i) {
                insert->reset();
                insert->bindId(1, QUuid::createUuid())
                    .bindId(2, flows[i % kFlows])
                    .bindDouble(3, 1'700'000'000.0 + i)
                    .bindDouble(4, 1'700'000'000.5 + i)
                    .bindText(5, i % 7 == 0 ? "failed" : "completed")
                    .bindText(6, results);
                if (auto done = insert->run(); !done)
                    return done;
            }
            return {};
        });
        if (!filled)
            qFatal("filling the history failed: %s", qPrintable(filled.error().errorDescription()));
    }

    // The results document of a small three-node run.
    static std::optional<QString> encodeResults()
    {
        QTemporaryDir scratch;
        DatabaseManager db(scratch.filePath("scratch.db"));
        ExecutionStore store(db, scratch.filePath("execution-blobs"));
        const ExecutionRun run = runWithRecords(QUuid::createUuid(), 3);
        if (!store.save(run))
            return std::nullopt;
        return store.run(run.id).value()->resultsJSON;
    }

    static History& shared()
    {
        static History history;
        return history;
    }
};

void BM_HistoryPage(benchmark::State& state)
{
    History& history = History::shared();
    const qint64 offset = state.range(0);
    for (auto _ : state) {
        auto page = history.store->runs(history.flows[3], 50, offset);
        if (!page || page->size() != 50)
            state.SkipWithError("page query failed");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_HistoryPage)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_RunCount(benchmark::State& state)
{
    History& history = History::shared();
    for (auto _ : state) {
        auto count = history.store->runCount(history.flows[3]);
        if (!count || *count != History::kRunsPerFlow)
            state.SkipWithError("count failed");
    }
}
BENCHMARK(BM_RunCount)->Unit(benchmark::kMillisecond);

// The library's per-flow figures: one statement each for all flows together.
void BM_LibraryFigures(benchmark::State& state)
{
    History& history = History::shared();
    for (auto _ : state) {
        bool ok = true;
        switch (state.range(0)) {
        case 0: ok = history.store->runCounts().has_value(); break;
        case 1: ok = history.store->failureCounts().has_value(); break;
        case 2: ok = history.store->recentStatusSamples(10).has_value(); break;
        case 3: ok = history.store->recentRuns(20).has_value(); break;
        }
        if (!ok)
            state.SkipWithError("query failed");
    }
}
BENCHMARK(BM_LibraryFigures)->ArgName("runCounts|failureCounts|samples|recentRuns")->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

} // namespace
