// A burst of files into a watched folder, as a user's real workload brings
// it: a flow "Directory Changed (created) → [Delay] → Move File" watches a
// folder through real inotify, real timers (the 0.8 s quiet period included)
// and the real loop breaker, and N files are written into it at once by
// another thread, as another program would. Every file becomes a run, stored
// in a real database. Measured:
//
// - once, never, twice: how many files fired the flow once, not at all, or
//   more than once (a flow paused on the way leaves the rest never handled);
//   moved: how many the flow moved out;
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

// Hands the file watcher's trigger on, counting the files it fires for.
class CountingTrigger final : public TriggerProtocol {
public:
    CountingTrigger(std::unique_ptr<FileWatcherTrigger> inner, QHash<QString, int>& fired)
        : m_inner(std::move(inner))
    {
        m_inner->onFired = [this, &fired](const Payload& payload) {
            if (const auto path = payload.data.value(QStringLiteral("filePath")).stringValue())
                ++fired[*path];
            fire(payload);
        };
    }
    void start() override { m_inner->start(); }
    void stop() override { m_inner->stop(); }

private:
    std::unique_ptr<FileWatcherTrigger> m_inner;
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

// The flow, its folders and everything it runs on; files() writes the
// burst from a thread of its own.
struct FolderFlow {
    FolderFlow(int folderCount, int stepMillis)
        : coordinator(coordinatorDependencies(
              stack.store, stack.executions, stack.registry, stack.preferences, stack.executors, stack.types, clock,
              scheduler, stack.breaker, stack.suppressor, stack.center, pool,
              [this](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
                  return std::make_unique<CountingTrigger>(
                      std::make_unique<FileWatcherTrigger>(*node, FileWatcherTrigger::Mode::Directory, clock,
                                                           scheduler, hub),
                      fired);
              }))
    {
        registerFileExecutors(stack.executors, true);
        registerLogicExecutors(stack.executors);
        coordinator.loopPauseNotifier = [](const QString&) { };
        QDir().mkpath(watched);
        QDir().mkpath(moved);
        for (int f = 0; f < folderCount; ++f) {
            targets << (folderCount == 1 ? watched : watched + QStringLiteral("/d%1").arg(f));
            QDir().mkpath(targets.last());
        }

        flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Sort"), stack.types, clock);
        const auto trigger = flow->addNode(NodeTypeID::triggerDirectoryChanged, QPointF());
        trigger->setConfigValue(QStringLiteral("watchPath"), AnyCodable(watched));
        trigger->setConfigValue(QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created")));
        trigger->setConfigValue(QStringLiteral("recursive"), AnyCodable(folderCount > 1));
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
        stack.center.addObserver(Notifications::workflowRunFinished, &context,
                                 [this](const Notification&) { ++finished; });
    }
    ~FolderFlow()
    {
        if (writer.joinable())
            writer.join();
        coordinator.disarmAll();
        pool.waitForDone();
    }

    bool arm()
    {
        if (!stack.store.save(*flow))
            return false;
        coordinator.arm(flow);
        // The stored "switched on" flag is written on the next turn.
        QCoreApplication::processEvents();
        return true;
    }

    void writeFiles(int count)
    {
        writer = std::thread([this, count] {
            for (int n = 0; n < count; ++n) {
                QFile file(targets[n % targets.size()] + QStringLiteral("/file-%1.txt").arg(n));
                file.open(QIODevice::WriteOnly);
                file.write("x");
            }
        });
    }

    int firedTotal() const
    {
        int total = 0;
        for (int times : fired)
            total += times;
        return total;
    }

    const SystemClock& clock = SystemClock::shared();
    CoordinatorStack stack{clock};
    QtTimeoutScheduler scheduler;
    WorkerPool pool{16};
    FileWatchHub hub;
    QHash<QString, int> fired;
    TriggerCoordinator coordinator;
    const QString watched = stack.scratch.filePath(QStringLiteral("in"));
    const QString moved = stack.scratch.filePath(QStringLiteral("out"));
    QStringList targets;
    std::shared_ptr<Workflow> flow;
    QObject context;
    int finished = 0;
    std::thread writer;
};

void BM_FileBurst(benchmark::State& state)
{
    const int files = int(state.range(0));
    const int stepMillis = int(state.range(1));
    for (auto _ : state) {
        FolderFlow folder(stepMillis > 0 ? 10 : 1, stepMillis);
        if (!folder.arm()) {
            state.SkipWithError("flow not stored");
            return;
        }

        StallProbe probe(folder.stack.registry);
        QElapsedTimer wall;
        const double cpuBefore = processCpuSeconds();
        wall.start();
        probe.start();
        folder.writeFiles(files);
        // Done when every file has fired and every run has ended, or when
        // nothing happened for a while (a paused flow leaves files behind).
        const QDeadlineTimer giveUp(600'000);
        QDeadlineTimer quiet(15'000);
        int lastSeen = -1;
        while (!giveUp.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const int seen = folder.firedTotal() + folder.finished;
            if (folder.fired.size() == files && folder.finished >= folder.firedTotal())
                break;
            if (seen != lastSeen) {
                lastSeen = seen;
                quiet.setRemainingTime(15'000);
            } else if (quiet.hasExpired() && folder.stack.registry.activeRuns().isEmpty()) {
                break;
            }
        }
        const double drainSeconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpuSeconds = processCpuSeconds() - cpuBefore;
        // A file fired twice fires again after its quiet period.
        const QDeadlineTimer late(2 * int(FileWatcherTrigger::debounceInterval * 1000));
        while (!late.hasExpired() || !folder.stack.registry.activeRuns().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        probe.stop();

        int once = 0;
        int twice = 0;
        for (int times : std::as_const(folder.fired)) {
            once += times == 1;
            twice += times > 1;
        }
        state.counters["once"] = once;
        state.counters["never"] = files - int(folder.fired.size());
        state.counters["twice"] = twice;
        state.counters["moved"] = int(QDir(folder.moved).entryList(QDir::Files).size());
        state.counters["max_stall_ms"] = probe.maxWaitMs();
        state.counters["stalls_over_100ms"] = probe.over100();
        state.counters["drain_s"] = drainSeconds;
        state.counters["cpu_ms_per_run"] = cpuSeconds * 1000.0 / std::max(1, folder.finished);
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
