// The logging nodes on their hot paths: one JSON-lines append to a log file
// that already holds 0 or 10,000 lines (every append counts the whole file's
// lines again, so the second figure shows that cost), one CSV row under an
// existing header, tailing the newest 50 lines of a 10,000-line file, the log
// viewer's expansion of a 50-key payload with JSON text inside, and a time
// series append once the ring buffer is full.

#include "engine/liveexecutioncontext.h"
#include "engine/selfeventsuppressor.h"
#include "nodes/logic/logtofileexecutor.h"
#include "store/viewers/timeseriesstore.h"
#include "nodes/logic/viewerexecutors.h"
#include "platform/wallclock.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

Payload recordPayload()
{
    Payload payload;
    for (int i = 0; i < 19; ++i)
        payload.data.insert(QStringLiteral("k%1").arg(i), PayloadValue::number(i * 1.5));
    payload.data.insert(QStringLiteral("path"), PayloadValue::string(QStringLiteral("/home/ada/reports/q3.pdf")));
    return payload;
}

WorkflowNodeData node(const QString& typeID, const AnyCodable::Map& config)
{
    WorkflowNodeData data;
    data.id = QUuid::createUuid();
    data.typeID = typeID;
    data.config = config;
    return data;
}

LiveExecutionContext::Setup contextSetup(const WallClock& clock, std::optional<QUuid> flow)
{
    return LiveExecutionContext::Setup{.workflowID = flow, .runID = QUuid::createUuid(), .clock = clock};
}

void fillLines(const QString& path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray line = QByteArray(90, 'x') + '\n';
    for (int i = 0; i < lines; ++i)
        file.write(line);
}

// Argument: lines already in the file (it grows by one per iteration).
void BM_LogToFileJsonLine(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("run.jsonl"));
    fillLines(path, int(state.range(0)));
    SystemClock clock;
    SelfEventSuppressor suppressor(clock);
    LogToFileExecutor executor(suppressor);
    LiveExecutionContext context(contextSetup(clock, QUuid::createUuid()));
    const WorkflowNodeData logNode = node(QStringLiteral("action.log_to_file"), { { "filePath", path } });
    const Payload input = recordPayload();
    for (auto _ : state)
        benchmark::DoNotOptimize(executor.execute(logNode, input, context));
}
BENCHMARK(BM_LogToFileJsonLine)->Arg(0)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_LogToFileCsvRow(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("table.csv"));
    SystemClock clock;
    SelfEventSuppressor suppressor(clock);
    LogToFileExecutor executor(suppressor);
    LiveExecutionContext context(contextSetup(clock, std::nullopt));
    const WorkflowNodeData csvNode = node(QStringLiteral("action.log_to_file"), { { "filePath", path }, { "format", "csv" } });
    const Payload input = recordPayload();
    executor.execute(csvNode, input, context); // writes the header
    for (auto _ : state)
        benchmark::DoNotOptimize(executor.execute(csvNode, input, context));
}
BENCHMARK(BM_LogToFileCsvRow)->Unit(benchmark::kMicrosecond);

void BM_FileTail50Of10000(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("big.log"));
    fillLines(path, 10'000);
    for (auto _ : state) {
        const QStringList lines = FileLogViewerExecutor::tail(path, 50);
        if (lines.size() != 50) {
            state.SkipWithError("wrong tail");
            break;
        }
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_FileTail50Of10000)->Unit(benchmark::kMicrosecond);

void BM_LogViewerExpand50Keys(benchmark::State& state)
{
    Payload payload;
    for (int i = 0; i < 40; ++i)
        payload.data.insert(QStringLiteral("k%1").arg(i), PayloadValue::number(i));
    for (int i = 0; i < 10; ++i)
        payload.data.insert(QStringLiteral("j%1").arg(i),
                            PayloadValue::string(QStringLiteral("{\"a\": [1, 2, {\"b\": \"{\\\"c\\\": true}\"}], \"d\": \"x\"}")));
    for (auto _ : state)
        benchmark::DoNotOptimize(LogViewerExecutor::expandedValue(payload));
}
BENCHMARK(BM_LogViewerExpand50Keys)->Unit(benchmark::kMicrosecond);

void BM_TimeSeriesAppendFull(benchmark::State& state)
{
    TimeSeriesStore store;
    const QUuid id = QUuid::createUuid();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 1000; ++i)
        store.append(id, i, now, 1000);
    double value = 0;
    for (auto _ : state)
        store.append(id, value += 1, now, 1000);
}
BENCHMARK(BM_TimeSeriesAppendFull)->Unit(benchmark::kNanosecond);

} // namespace
