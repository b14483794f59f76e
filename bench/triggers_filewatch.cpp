// File created → trigger fired latency for a watched folder, the fixed 0.8 s
// quiet period left out (the scheduler is moved past it by hand): what the
// kernel, inotify reading, filtering and the payload cost.
#include "../tests/support/manualclock.h"
#include "../tests/support/manualtimeoutscheduler.h"

#include "triggers/filewatchertrigger.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void BM_FileCreatedToFired(benchmark::State& state)
{
    QTemporaryDir folder;
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WorkflowNode node(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"), QPointF(),
                      {{QStringLiteral("watchPath"), AnyCodable(folder.path())}});
    FileWatcherTrigger trigger(node, FileWatcherTrigger::Mode::Directory, clock, scheduler);
    int fired = 0;
    trigger.onFired = [&fired](const Payload&) { ++fired; };
    trigger.start();
    std::vector<double> micros;
    QElapsedTimer timer;
    int n = 0;
    for (auto _ : state) {
        const QString path = folder.filePath(QStringLiteral("file-%1.txt").arg(n++));
        const int before = fired;
        timer.start();
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        // The event loop takes the inotify events in; then the quiet period passes.
        while (scheduler.pendingCount() == 0)
            QCoreApplication::processEvents();
        scheduler.advance(FileWatcherTrigger::debounceInterval);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        if (fired != before + 1)
            state.SkipWithError("no single fire");
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(BM_FileCreatedToFired)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
