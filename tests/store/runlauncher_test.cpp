// The run launcher over a real run history (a temporary SQLite file): what
// each way of running a flow stores, announces and registers.

#include "engine/runlauncher.h"
#include "engine/runregistry.h"
#include "platform/notificationcenter.h"
#include "store/executionstore.h"

#include "support/enginetestkit.h"
#include "support/loopbackexchange.h"
#include "support/temporarydatabase.h"

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

namespace {

QStringList capturedWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

struct LauncherFixture : ::testing::Test {
    LauncherFixture()
    {
        kit.add("T", "test.trigger");
        kit.add("S", "test.step");
        kit.connect("T", "S");
        center.addObserver(QString(), &context, [this](const Notification& n) { notices << n.name; });
    }

    std::shared_ptr<Workflow> flow() { return std::shared_ptr<Workflow>(std::shared_ptr<void>(), kit.flow.get()); }

    QList<ExecutionRunSummary> stored()
    {
        auto runs = executions.runs(kit.flow->id(), 100, 0);
        EXPECT_TRUE(runs.has_value());
        return runs.value_or(QList<ExecutionRunSummary>());
    }

    FlowKit kit;
    TemporaryDatabase database;
    QTemporaryDir blobs;
    ExecutionStore executions{database.manager(), blobs.path()};
    RunRegistry registry{kit.clock};
    NotificationCenter center;
    QObject context;
    QStringList notices;
    RunLauncher launcher{RunLauncher::Dependencies{
        .runs = executions,
        .registry = &registry,
        .notifications = center,
        .engine = WorkflowEngine::Dependencies{
            .pool = kit.pool, .loopBreaker = kit.breaker, .types = kit.types, .executors = kit.executors,
            .clock = kit.clock},
    }};
};

const QString started = QStringLiteral("ferrowisps.workflowRunStarted");
const QString finished = QStringLiteral("ferrowisps.workflowRunFinished");

// A step that goes on until its run is stopped; the bound only keeps a faulty
// launcher from hanging the test.
void goOnUntilStopped(ExecutionContext& context)
{
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, context.stopToken(), std::chrono::seconds(20), [] { return false; });
}

}  // namespace

// Each path's request differs only in its options; the table holds what each
// stores, announces and leaves in the registry.
TEST_F(LauncherFixture, EachPathsOptions)
{
    struct Case {
        const char* path;
        std::function<void(RunLauncher::Options&)> options;
        int storedRows;
        QStringList notices;
        bool entryLeftOpen;          // a given entry stays for its owner to end
        QString triggerAnnotation;   // on the stored record of the trigger node
    };
    QUuid given;
    const QList<Case> cases{
        {"headless (own entry, placeholder, final record)", [](RunLauncher::Options&) {}, 1, {started, finished}, false, {}},
        {"streamed (the stream's entry, no history, no notices)",
         [&given](RunLauncher::Options& o) {
             o.registryEntry = RunLauncher::RegistryEntry::Given;
             o.registryRunID = given;
             o.savePlaceholder = o.saveFinal = o.announceStart = o.announceFinish = false;
             o.resetStatuses = false;
         },
         0, {}, true, {}},
        {"agent (marked, engine's times)",
         [](RunLauncher::Options& o) {
             o.keepPlaceholderStart = false;
             o.startNodeMark = QStringLiteral("_runBy:agent");
             o.markWithoutRecord = true;
         },
         1, {started, finished}, false, QStringLiteral("_runBy:agent")},
        {"editor (no entry, no running record, no start notice)",
         [](RunLauncher::Options& o) {
             o.registryEntry = RunLauncher::RegistryEntry::None;
             o.savePlaceholder = o.announceStart = o.showStatusesOnFlow = false;
         },
         1, {finished}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_TRUE(database.session().execute(QStringLiteral("DELETE FROM executions")).has_value());
        notices.clear();
        if (c.entryLeftOpen)
            given = registry.beginRun(kit.flow->id());
        RunLauncher::Request request{.flow = flow(), .triggerNodeID = kit.id("T")};
        c.options(request.options);
        std::optional<RunLauncher::Outcome> outcome;
        bool endedFirst = false;
        request.ended = [&](const ExecutionRun&) { endedFirst = !outcome; };
        const RunLauncher::Started run
            = launcher.start(std::move(request), [&](const RunLauncher::Outcome& o) { outcome = o; });
        ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));

        EXPECT_TRUE(endedFirst) << "the end is shown before the save";
        EXPECT_FALSE(outcome->saveError);
        EXPECT_EQ(outcome->run.status, ExecutionRunStatus::Completed);
        EXPECT_EQ(outcome->run.id, run.placeholder.id);
        EXPECT_TRUE(outcome->run.endTime);
        const auto rows = stored();
        ASSERT_EQ(rows.size(), c.storedRows);
        if (c.storedRows) {
            EXPECT_EQ(rows.first().id, run.placeholder.id) << "the final record replaces the running one";
            EXPECT_EQ(rows.first().status, QStringLiteral("completed"));
        }
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(registry.activeRuns().contains(given), c.entryLeftOpen);
        EXPECT_EQ(registry.activeRuns().size(), c.entryLeftOpen ? 1 : 0);
        EXPECT_EQ(outcome->run.nodeResults.value(kit.id("T")).annotation.value_or(QString()), c.triggerAnnotation);
        if (c.entryLeftOpen)
            registry.endRun(given);
    }
}

// A sub-flow's child run, on its worker: recorded with its mark, announced,
// no running record; or, kept out of the history, neither saved nor announced.
TEST_F(LauncherFixture, ChildRunsOnTheCallingThread)
{
    const WorkflowSnapshot snapshot = kit.flow->snapshot();
    for (const bool persisted : {true, false}) {
        SCOPED_TRACE(persisted ? "persisted" : "kept out");
        ASSERT_TRUE(database.session().execute(QStringLiteral("DELETE FROM executions")).has_value());
        notices.clear();
        RunLauncher::Request request{.snapshot = &snapshot, .triggerNodeID = kit.id("T")};
        request.options.registryEntry = RunLauncher::RegistryEntry::None;
        request.options.savePlaceholder = request.options.announceStart = false;
        request.options.saveFinal = request.options.announceFinish = persisted;
        request.options.startNodeMark = QStringLiteral("_runBy:subflow");
        const RunLauncher::Outcome outcome = launcher.run(std::move(request));
        EXPECT_EQ(outcome.run.status, ExecutionRunStatus::Completed);
        EXPECT_EQ(outcome.run.nodeResults.value(kit.id("T")).annotation, QStringLiteral("_runBy:subflow"));
        EXPECT_EQ(stored().size(), persisted ? 1 : 0);
        EXPECT_EQ(notices, persisted ? QStringList{finished} : QStringList{});
    }
}

// A save that fails is logged with the run's and the flow's ids and handed to
// the caller; the run still ends and announces.
TEST_F(LauncherFixture, AFailedSaveIsLoggedAndReported)
{
    ASSERT_TRUE(database.session().execute(QStringLiteral("DROP TABLE executions")).has_value());
    capturedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    std::optional<RunLauncher::Outcome> outcome;
    RunLauncher::Request request{.flow = flow(), .triggerNodeID = kit.id("T")};
    request.options.recordName = QStringLiteral("manual execution");
    const RunLauncher::Started run
        = launcher.start(std::move(request), [&](const RunLauncher::Outcome& o) { outcome = o; });
    const bool ended = processEventsUntil([&] { return outcome.has_value(); });
    launcher.waitForSaves();
    qInstallMessageHandler(previous);
    ASSERT_TRUE(ended);

    ASSERT_TRUE(outcome->saveError);
    EXPECT_TRUE(outcome->saveError->contains(QStringLiteral("executions"))) << outcome->saveError->toStdString();
    const QString runID = run.placeholder.id.toString(QUuid::WithoutBraces).toUpper();
    const QString flowID = kit.flow->id().toString(QUuid::WithoutBraces).toUpper();
    const QStringList logged = capturedWarnings.filter(QStringLiteral("[Ferrowisps] Failed to save manual execution: "));
    ASSERT_EQ(logged.size(), 1) << capturedWarnings.join(u'\n').toStdString();
    EXPECT_TRUE(logged.first().contains(runID) && logged.first().contains(flowID)) << logged.first().toStdString();
    EXPECT_EQ(capturedWarnings.filter(QStringLiteral("running record")).size(), 1) << "the placeholder's failure too";
    EXPECT_EQ(notices, (QStringList{started, finished}));
    EXPECT_TRUE(registry.activeRuns().isEmpty());
}

// A run does not wait for the main thread between its steps: with the main
// thread busy (no events processed), its running record is stored, its engine
// runs, and its finished record is stored. Only the end waits for the main
// thread, where the caller hears of it.
TEST_F(LauncherFixture, ARunGoesOnWhileTheMainThreadIsBusy)
{
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> stepRan = reached->get_future();
    kit.setExecutor(QStringLiteral("test.step"),
                    [reached](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
                        reached->set_value();
                        return NodeOutput::payload(input);
                    });
    std::optional<RunLauncher::Outcome> outcome;
    RunLauncher::Request request{.flow = flow(), .triggerNodeID = kit.id("T")};
    const RunLauncher::Started run
        = launcher.start(std::move(request), [&](const RunLauncher::Outcome& o) { outcome = o; });

    const bool ranUnaided = stepRan.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(ranUnaided) << "the engine waited for the main thread";
    if (ranUnaided) {
        kit.pool.waitForDone();
        launcher.waitForSaves();
        const QList<ExecutionRunSummary> rows = stored();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows.first().id, run.placeholder.id);
        EXPECT_EQ(rows.first().status, QStringLiteral("completed"));
        EXPECT_FALSE(outcome.has_value()) << "the end is the main thread's";
        EXPECT_EQ(notices, QStringList{started});
    }
    ASSERT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(notices, (QStringList{started, finished}));
    EXPECT_TRUE(registry.activeRuns().isEmpty());
}

// A launcher that goes while its run is still going (the application
// quitting) waits for the run and stops it if it does not end in time: the
// run is stored as stopped, never left "running", and nothing more is
// reported on the main thread.
TEST_F(LauncherFixture, ARunStillGoingWhenTheLauncherGoesIsStoppedAndStored)
{
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> stepRan = reached->get_future();
    kit.setExecutor(QStringLiteral("test.step"),
                    [reached](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
                        reached->set_value();
                        goOnUntilStopped(context);
                        return NodeOutput::payload(input);
                    });
    RunLauncher::Dependencies deps = launcher.dependencies();
    deps.stopAfter = std::chrono::milliseconds(0);
    auto quitting = std::make_unique<RunLauncher>(deps);
    bool reported = false;
    const RunLauncher::Started run = quitting->start(RunLauncher::Request{.flow = flow(), .triggerNodeID = kit.id("T")},
                                                     [&](const RunLauncher::Outcome&) { reported = true; });
    ASSERT_EQ(stepRan.wait_for(std::chrono::seconds(60)), std::future_status::ready);

    quitting.reset();
    const QList<ExecutionRunSummary> rows = stored();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().id, run.placeholder.id);
    EXPECT_EQ(rows.first().status, QStringLiteral("cancelled"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported);
}

// The application's quit stops what both launchers run at once, rather than
// each waiting for its runs in turn: a run going when the quit begins is
// stopped there and then, one started afterwards goes on only until the
// deadline the quit gave (already past here), whatever the launcher's own
// wait. Both are stored as stopped with their trigger's payload. Should a
// launcher wait all the same, the steps end by themselves after twenty
// seconds and the runs are stored completed.
TEST_F(LauncherFixture, AQuitStopsTheRunsOfEveryLauncherTogether)
{
    std::mutex arrivals;
    std::condition_variable arrived;
    int waiting = 0;
    const auto waitingAre = [&](int count) {
        std::unique_lock lock(arrivals);
        return arrived.wait_for(lock, std::chrono::seconds(60), [&] { return waiting == count; });
    };
    kit.setExecutor(QStringLiteral("test.step"),
                    [&](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
                        {
                            std::lock_guard count(arrivals);
                            ++waiting;
                        }
                        arrived.notify_all();
                        goOnUntilStopped(context);
                        return NodeOutput::payload(input);
                    });
    RunLauncher::Dependencies deps = launcher.dependencies();
    deps.stopAfter = std::chrono::hours(1);
    std::unique_ptr<RunLauncher> launchers[] = {std::make_unique<RunLauncher>(deps),
                                                std::make_unique<RunLauncher>(deps)};
    const Payload event{{"body", PayloadValue::string("the request")}};
    QList<QUuid> runs;
    for (auto& each : launchers)
        runs << each->start(RunLauncher::Request{.flow = flow(), .triggerNodeID = kit.id("T"), .payload = event})
                    .placeholder.id;
    ASSERT_TRUE(waitingAre(2));

    const auto deadline = std::chrono::steady_clock::now();
    for (auto& each : launchers)
        each->beginQuit(deadline);
    runs << launchers[1]->start(RunLauncher::Request{.flow = flow(), .triggerNodeID = kit.id("T"), .payload = event})
                .placeholder.id;
    ASSERT_TRUE(waitingAre(3));
    for (auto& each : launchers)
        each.reset();

    const QList<ExecutionRunSummary> rows = stored();
    ASSERT_EQ(rows.size(), 3);
    for (const ExecutionRunSummary& row : rows) {
        EXPECT_TRUE(runs.contains(row.id));
        EXPECT_EQ(row.status, QStringLiteral("cancelled"));
        const ExecutionRun run = ExecutionStore::makeRun(row);
        ASSERT_TRUE(run.nodeResults.contains(kit.id("T")));
        EXPECT_EQ(run.nodeResults[kit.id("T")].inputPayload, event);
    }
}
