// File created → trigger fired, and file created → run started, for a
// watched folder, the fixed 0.8 s quiet period left out (the scheduler is
// moved past it by hand): what the kernel, inotify reading, filtering and the
// payload cost, and then the coordinator's checks, the placeholder record in a
// real database and the run-started notice.
#include "support/coordinatorstack.h"
#include "../tests/support/manualclock.h"
#include "../tests/support/manualtimeoutscheduler.h"

#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "triggers/filewatchertrigger.h"
#include "triggers/triggercoordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// Writes a one-byte file at `path`, lets the event loop take the inotify events
// in, then moves the scheduler past the quiet period.
void createFileAndWaitOutQuietPeriod(const QString& path, ManualTimeoutScheduler& scheduler)
{
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
    }
    while (scheduler.pendingCount() == 0)
        QCoreApplication::processEvents();
    scheduler.advance(FileWatcherTrigger::debounceInterval);
}

void BM_FileCreatedToFired(benchmark::State& state)
{
    QTemporaryDir folder;
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WorkflowNode node(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"), QPointF(),
                      {{QStringLiteral("watchPath"), AnyCodable(folder.path())}});
    FileWatchHub hub;
    FileWatcherTrigger trigger(node, FileWatcherTrigger::Mode::Directory, clock, scheduler, hub);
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
        createFileAndWaitOutQuietPeriod(path, scheduler);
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

void BM_FileCreatedToRunStarted(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString watched = folder.path();
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    ManualTimeoutScheduler scheduler;
    FileWatchHub hub;
    CoordinatorStack stack(clock);
    TriggerCoordinator coordinator(stack.dependencies(
        scheduler, [&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
            return std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::Directory, clock, scheduler, hub);
        }));

    int started = 0;
    int finished = 0;
    QObject context;
    stack.center.addObserver(Notifications::workflowRunStarted, &context, [&started](const Notification&) { ++started; });
    stack.center.addObserver(Notifications::workflowRunFinished, &context, [&finished](const Notification&) { ++finished; });

    auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Watch"), stack.types, clock);
    auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"),
                                               QPointF(), AnyCodable::Map{{QStringLiteral("watchPath"), AnyCodable(watched)}});
    flow->setNodes({{node->id(), node}});
    flow->setEnabled(true);
    if (!stack.store.save(*flow)) {
        state.SkipWithError("flow not stored");
        return;
    }
    coordinator.arm(flow);

    std::vector<double> micros;
    QElapsedTimer timer;
    int n = 0;
    for (auto _ : state) {
        // Far apart in the flow's time, so the loop breaker never counts a chain.
        clock.advance(60);
        const QString path = folder.filePath(QStringLiteral("file-%1.txt").arg(n++));
        const int before = started;
        timer.start();
        createFileAndWaitOutQuietPeriod(path, scheduler);
        while (started == before)
            QCoreApplication::processEvents();
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        // The run itself is not measured; it ends before the next file comes.
        while (finished < started)
            QCoreApplication::processEvents();
    }
    coordinator.disarmAll();
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    stack.pool.waitForDone();
}
BENCHMARK(BM_FileCreatedToRunStarted)->Iterations(500)->Unit(benchmark::kMicrosecond);

}  // namespace
