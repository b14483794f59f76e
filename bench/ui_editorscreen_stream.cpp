// The application window under a stream of runs: a webhook-like flow gets ten
// runs a second for a while (a minute by default; FERROWISPS_BENCH_SECONDS
// sets another length), with the library shown or with the flow's editor
// open. Measured: the process's CPU time per stored run (every thread: the
// main thread's drawing, the history's reads, the runs themselves) and the
// share of one core over the whole time, and the main thread's part alone.
//
// Two ways in:
// - fired: each run is a trigger event through the trigger coordinator, as
//   the webhook listener hands it over (the editor runs it itself while it
//   is open, the library's runs go headless);
// - stored: each run is stored and announced by the bench as a launcher
//   elsewhere does (registered as running, its record saved, the finish
//   announced, the entry ended), so only the screen's share of a run is on
//   top of the store's.
// Compare the editor with the library for the same way in.
#include "app/appservices.h"
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"
#include "catalog/nodetypeids.h"
#include "engine/runregistry.h"
#include "platform/notificationcenter.h"
#include "model/workflow.h"
#include "store/executionstore.h"
#include "triggers/triggercoordinator.h"
#include "ui/common/approuter.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int streamSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("FERROWISPS_BENCH_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

// Keeps the event loop going for `ms` without spinning.
void runEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A webhook trigger and three steps after it, as a small webhook flow has.
QUuid addWebhookFlow(Workflow& flow)
{
    const QUuid trigger = flow.addNode(NodeTypeID::triggerWebhook, QPointF(0, 0))->id();
    QUuid previous = trigger;
    for (int i = 0; i < 3; ++i) {
        const QUuid log = flow.addNode(QStringLiteral("utility.log"), QPointF(260.0 * (i + 1), 0))->id();
        if (!flow.addConnection(previous, QStringLiteral("outlet_output"), log, QStringLiteral("inlet_input")))
            qFatal("wiring the bench flow failed");
        previous = log;
    }
    return trigger;
}

Payload webhookPayload(qint64 n)
{
    return Payload{{"method", PayloadValue::string(QStringLiteral("POST"))},
                   {"path", PayloadValue::string(QStringLiteral("/hook"))},
                   {"body", PayloadValue::string(QStringLiteral("{\"n\":%1,\"text\":\"%2\"}").arg(n).arg(QString(300, u'x')))},
                   {"n", PayloadValue::number(double(n))}};
}

struct Window {
    Window()
    {
        app.start();
        window = app.newMainWindow();
        window->show();
        QElapsedTimer waited;
        waited.start();
        while (app.homeVM().isLoading() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        Workflow sample(QUuid::createUuid(), QStringLiteral("Webhook"));
        trigger = addWebhookFlow(sample);
        app.homeVM().import().importWorkflows({sample.snapshot()});
        flow = app.homeVM().workflow(sample.id());
        if (!flow)
            qFatal("importing the bench flow failed");
    }
    ~Window() { window->close(); }

    // One run as a launcher elsewhere stores it.
    void storeOne(qint64 n)
    {
        RunRegistry& registry = app.services().runs();
        NotificationCenter& center = app.services().notifications();
        const QUuid entry = registry.beginRun(flow->id());
        center.post(Notifications::workflowRunStarted, nullptr,
                    {{QStringLiteral("workflowID"), QVariant::fromValue(flow->id())}});
        const QDateTime at = QDateTime::currentDateTimeUtc();
        ExecutionRun run{QUuid::createUuid(), flow->id(), at, at.addMSecs(20), ExecutionRunStatus::Completed, {}};
        for (const WorkflowNodePtr& node : flow->nodes()) {
            auto record = NodeExecutionRecord::started(node->id(), node->displayName(), node->typeID(), at);
            record.status = NodeExecutionStatus::success();
            record.endTime = at.addMSecs(5);
            record.inputPayload = webhookPayload(n);
            record.outputPayload = webhookPayload(n);
            run.storeRecord(record);
        }
        if (!app.services().executions().save(run))
            qFatal("saving a run failed");
        center.post(Notifications::workflowRunFinished, nullptr,
                    {{QStringLiteral("workflowID"), QVariant::fromValue(flow->id())},
                     {QStringLiteral("runID"), QVariant::fromValue(run.id)}});
        registry.endRun(entry);
    }

    void fireOne(qint64 n)
    {
        app.services().coordinator().handleTriggerFired(flow->id(), std::shared_ptr<Workflow>(std::shared_ptr<void>(), flow),
                                                        trigger, webhookPayload(n));
    }

    qint64 storedRuns()
    {
        return app.services().executions().runCount(flow->id()).value_or(-1);
    }

    FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
    MainWindow* window = nullptr;
    Workflow* flow = nullptr;
    QUuid trigger;
};

// range(0): 0 the library shown, 1 the flow's editor open; range(1): 0 runs
// stored elsewhere, 1 runs fired through the coordinator.
void BM_TenRunsASecond(benchmark::State& state)
{
    const bool editor = state.range(0) == 1;
    const bool fired = state.range(1) == 1;
    const int seconds = streamSeconds();
    for (auto _ : state) {
        state.PauseTiming();
        Window window;
        if (editor)
            window.app.router().open(window.flow);
        // The screen settles before the stream begins.
        runEventLoopFor(500);
        const qint64 storedBefore = window.storedRuns();
        state.ResumeTiming();

        qint64 n = 0;
        QTimer pace;
        pace.setTimerType(Qt::PreciseTimer);
        pace.setInterval(100);
        QObject::connect(&pace, &QTimer::timeout, [&] {
            fired ? window.fireOne(n) : window.storeOne(n);
            ++n;
        });
        const double cpu0 = processCpuSeconds();
        const double main0 = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        pace.start();
        runEventLoopFor(seconds * 1000);
        pace.stop();
        // What is still on its way is part of the stream's cost.
        QElapsedTimer drain;
        drain.start();
        while (window.storedRuns() - storedBefore < n && drain.elapsed() < 30000)
            runEventLoopFor(50);
        runEventLoopFor(300);
        const double elapsed = double(wall.nsecsElapsed()) / 1e9;
        const double cpu = processCpuSeconds() - cpu0;
        const double main = threadCpuSeconds() - main0;
        const qint64 stored = window.storedRuns() - storedBefore;

        state.PauseTiming();
        state.counters["runs"] = double(stored);
        state.counters["cpu_ms_per_run"] = stored > 0 ? cpu * 1000.0 / double(stored) : 0.0;
        state.counters["main_ms_per_run"] = stored > 0 ? main * 1000.0 / double(stored) : 0.0;
        state.counters["core_share"] = cpu / elapsed;
        state.counters["main_share"] = main / elapsed;
        if (editor)
            state.counters["shown"] = window.window->flowModel()
                                          ? double(window.window->flowModel()->history().runs().size())
                                          : 0.0;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TenRunsASecond)
    ->ArgNames({"editor", "fired"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
