// A burst of new files dropped into a watched folder, as a user's folder
// flow meets it: Directory Changed on "created" → Move File into another
// folder, on the system clock and real timers (the 0.8 s quiet period
// included). Counts how many files were handled (moved) and how long the
// whole burst took; a flow paused on the way leaves the rest unhandled.
#include "support/coordinatorstack.h"

#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "nodes/files/fileexecutors.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "triggers/filewatchertrigger.h"
#include "triggers/filewatchhub.h"
#include "triggers/triggercoordinator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

int filesIn(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
}

void BM_BurstOfNewFilesMovedOut(benchmark::State& state)
{
    const int count = int(state.range(0));
    int handled = 0;
    double seconds = 0;
    for (auto _ : state) {
        QTemporaryDir scratch;
        const QString in = scratch.filePath(QStringLiteral("in"));
        const QString out = scratch.filePath(QStringLiteral("out"));
        QDir().mkpath(in);
        QDir().mkpath(out);
        const WallClock& clock = SystemClock::shared();
        QtTimeoutScheduler scheduler;
        FileWatchHub hub;
        CoordinatorStack stack(clock);
        registerFileExecutors(stack.executors, true);
        TriggerCoordinator coordinator(stack.dependencies(
            scheduler, [&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
                return std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::Directory, clock,
                                                            scheduler, hub);
            }));
        coordinator.loopPauseNotifier = [](const QString&) { };

        auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Inbox"), stack.types, clock);
        const auto watch = flow->addNode(NodeTypeID::triggerDirectoryChanged, QPointF());
        watch->setConfigValue(QStringLiteral("watchPath"), AnyCodable(in));
        watch->setConfigValue(QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created")));
        watch->setConfigValue(QStringLiteral("recursive"), AnyCodable(false));
        const auto move = flow->addNode(NodeTypeID::actionMoveFile, QPointF(200, 0));
        move->setConfigValue(QStringLiteral("destination"), AnyCodable(out));
        flow->addConnection(watch->id(), QStringLiteral("outlet_output"), move->id(), QStringLiteral("inlet_input"));
        flow->setEnabled(true);
        if (!stack.store.save(*flow)) {
            state.SkipWithError("flow not stored");
            return;
        }
        coordinator.arm(flow);

        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            QFile file(in + QStringLiteral("/file-%1.txt").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write("x");
        }
        // Done when every file is out, or when nothing moved for a while
        // after the flow was switched off (the rest is never handled).
        int last = -1;
        QDeadlineTimer quiet(5000);
        while (true) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            const int now = filesIn(out);
            if (now == count)
                break;
            if (now != last || !stack.registry.activeRuns().isEmpty()) {
                last = now;
                quiet.setRemainingTime(coordinator.armedWorkflowIDs().isEmpty() ? 3000 : 15000);
            } else if (quiet.hasExpired()) {
                break;
            }
        }
        seconds = timer.nsecsElapsed() / 1e9;
        handled = filesIn(out);
        coordinator.disarmAll();
        stack.pool.waitForDone();
    }
    state.counters["files"] = count;
    state.counters["handled"] = handled;
    state.counters["unhandled"] = count - handled;
    state.counters["seconds"] = seconds;
}
BENCHMARK(BM_BurstOfNewFilesMovedOut)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
