// A burst of files into a watched folder, as a user's real workload brings
// it: a flow "Directory Changed (created) → [Delay] → Move File" watches a
// folder through real inotify and real timers, and N files are written into
// it at once. Every file becomes a run, stored in a real database. Measured:
//
// - max_stall_ms: the longest a stand-in for input (a stamp written into a
//   pipe every 2 ms from a thread of its own) waited for the main thread's
//   event loop to read it, from the first file written until the last run
//   is stored: what a click or a hover waits for at worst;
// - stalls_over_100ms: how many such waits passed 100 ms;
// - drain_s and cpu_ms_per_run: wall time to the last run's end and the
//   process's CPU time for the whole burst, divided by the runs;
// - peak_in_flight: the most runs in the run registry at once.
//
// The second argument is the flow's middle step in milliseconds (a Delay
// node; 0 leaves it out). With a step, every run waits a while, so the runs
// pile up in flight: what each run costs then must not grow with their
// number. The files then go into ten sub-folders of the watched one.
//
// The loop breaker is given a clock that runs backwards, so a burst is
// never taken for a flow re-triggering itself: that is its own concern,
// and here every file must run.
#include "support/coordinatorstack.h"

#include "catalog/nodetypeids.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "nodes/files/fileexecutors.h"
#include "nodes/logic/registerlogicexecutors.h"
#include "platform/notificationcenter.h"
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
#include <QSocketNotifier>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Each reading a second earlier than the one before it.
class BackwardsClock final : public WallClock {
public:
    QDateTime now() const override { return m_start.addSecs(-++m_calls); }
    bool sleepFor(double, std::stop_token) const override { return true; }

private:
    const QDateTime m_start = QDateTime::currentDateTimeUtc();
    mutable std::atomic<qint64> m_calls{0};
};

double processCpuSeconds()
{
    timespec spec{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
    return double(spec.tv_sec) + double(spec.tv_nsec) / 1e9;
}

// Stands in for the user's input: a thread of its own writes a stamp into a
// pipe every 2 ms, as the display server writes input events into the
// window's socket, and the main thread's event loop reads them through a
// socket notifier, as it reads input. The longest wait of a stamp for its
// reading is the longest a click or a hover would have waited.
class StallProbe {
public:
    explicit StallProbe(const RunRegistry& registry) : m_registry(registry)
    {
        if (::pipe2(m_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
            m_pipe[0] = m_pipe[1] = -1;
        m_reader = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_reader.get(), &QSocketNotifier::activated, [this] { read(); });
    }
    ~StallProbe()
    {
        stop();
        m_reader.reset();
        ::close(m_pipe[0]);
        ::close(m_pipe[1]);
    }
    void start()
    {
        m_clock.start();
        m_writer = std::thread([this] {
            while (!m_stop.load()) {
                const qint64 stamp = m_clock.nsecsElapsed();
                (void)!::write(m_pipe[1], &stamp, sizeof stamp);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_writer.joinable())
            m_writer.join();
    }
    double maxWaitMs() const { return m_maxWaitMs; }
    int over100() const { return m_over100; }
    int peakInFlight() const { return m_peakInFlight; }

private:
    void read()
    {
        qint64 stamp = 0;
        const qint64 now = m_clock.nsecsElapsed();
        bool first = true;
        while (::read(m_pipe[0], &stamp, sizeof stamp) == sizeof stamp) {
            // The oldest stamp waited longest; a stretch counts once.
            if (first) {
                const double waitMs = double(now - stamp) / 1e6;
                m_maxWaitMs = std::max(m_maxWaitMs, waitMs);
                if (waitMs > 100)
                    ++m_over100;
                first = false;
            }
        }
        m_peakInFlight = std::max(m_peakInFlight, int(m_registry.activeRuns().size()));
    }

    const RunRegistry& m_registry;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_reader;
    QElapsedTimer m_clock;
    std::thread m_writer;
    std::atomic<bool> m_stop{false};
    double m_maxWaitMs = 0;
    int m_over100 = 0;
    int m_peakInFlight = 0;
};

void BM_FileBurst(benchmark::State& state)
{
    const int files = int(state.range(0));
    const int stepMillis = int(state.range(1));
    for (auto _ : state) {
        const SystemClock& clock = SystemClock::shared();
        CoordinatorStack stack(clock);
        registerFileExecutors(stack.executors, true);
        registerLogicExecutors(stack.executors);
        BackwardsClock breakerClock;
        TriggerLoopBreaker breaker(breakerClock);
        QtTimeoutScheduler scheduler;
        WorkerPool pool(16);
        FileWatchHub hub;
        TriggerCoordinator coordinator(coordinatorDependencies(
            stack.store, stack.executions, stack.registry, stack.preferences, stack.executors, stack.types, clock,
            scheduler, breaker, stack.suppressor, stack.center, pool,
            [&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
                return std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::Directory, clock,
                                                            scheduler, hub);
            }));

        const QString watched = stack.scratch.filePath(QStringLiteral("in"));
        const QString moved = stack.scratch.filePath(QStringLiteral("out"));
        QDir().mkpath(watched);
        QDir().mkpath(moved);
        const int folders = stepMillis > 0 ? 10 : 1;
        QStringList targets;
        for (int f = 0; f < folders; ++f) {
            const QString folder = folders == 1 ? watched : watched + QStringLiteral("/d%1").arg(f);
            QDir().mkpath(folder);
            targets << folder;
        }

        auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Sort"), stack.types, clock);
        const auto trigger = flow->addNode(NodeTypeID::triggerDirectoryChanged, QPointF());
        trigger->setConfigValue(QStringLiteral("watchPath"), AnyCodable(watched));
        trigger->setConfigValue(QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created")));
        trigger->setConfigValue(QStringLiteral("recursive"), AnyCodable(true));
        WorkflowNodePtr last = trigger;
        if (stepMillis > 0) {
            const auto delay = flow->addNode(NodeTypeID::actionDelay, QPointF(200, 0));
            delay->setConfigValue(QStringLiteral("seconds"), AnyCodable(stepMillis / 1000.0));
            flow->addConnection(last->id(), QStringLiteral("outlet_out"), delay->id(), QStringLiteral("inlet_in"));
            last = delay;
        }
        const auto move = flow->addNode(NodeTypeID::actionMoveFile, QPointF(400, 0));
        move->setConfigValue(QStringLiteral("destination"), AnyCodable(moved));
        flow->addConnection(last->id(), QStringLiteral("outlet_out"), move->id(), QStringLiteral("inlet_in"));
        flow->setEnabled(true);
        if (!stack.store.save(*flow)) {
            state.SkipWithError("flow not stored");
            return;
        }
        coordinator.arm(flow);
        // The stored "switched on" flag is written on the next turn.
        QCoreApplication::processEvents();

        int finished = 0;
        QObject context;
        stack.center.addObserver(Notifications::workflowRunFinished, &context,
                                 [&finished](const Notification&) { ++finished; });

        StallProbe probe(stack.registry);
        QElapsedTimer wall;
        const double cpuBefore = processCpuSeconds();
        wall.start();
        probe.start();
        // Written by a thread of its own, as another program would.
        std::thread writer([&] {
            for (int n = 0; n < files; ++n) {
                QFile file(targets[n % folders] + QStringLiteral("/file-%1.txt").arg(n));
                file.open(QIODevice::WriteOnly);
                file.write("x");
            }
        });
        const QDeadlineTimer giveUp(600'000);
        while (finished < files && !giveUp.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        writer.join();
        const double drainSeconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpuSeconds = processCpuSeconds() - cpuBefore;
        probe.stop();
        coordinator.disarmAll();
        pool.waitForDone();
        if (finished < files) {
            state.SkipWithError("not every file ran");
            return;
        }
        const int movedCount = int(QDir(moved).entryList(QDir::Files).size());
        if (movedCount != files) {
            state.SkipWithError("not every file was moved");
            return;
        }
        state.counters["max_stall_ms"] = probe.maxWaitMs();
        state.counters["stalls_over_100ms"] = probe.over100();
        state.counters["drain_s"] = drainSeconds;
        state.counters["cpu_ms_per_run"] = cpuSeconds * 1000.0 / files;
        state.counters["peak_in_flight"] = probe.peakInFlight();
    }
}
BENCHMARK(BM_FileBurst)
    ->ArgsProduct({{100, 1000, 5000}, {0}})
    ->Args({100, 200})
    ->Args({1000, 200})
    ->Args({2000, 200})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
