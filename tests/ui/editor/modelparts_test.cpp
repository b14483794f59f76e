// The flow model's parts on their own, without the model that joins them.
#include "modelfixture.h"
#include "support/signalcounter.h"

#include <atomic>
#include <chrono>
#include <future>

namespace {

// Records what a run asks of the editor around it.
class RecordingHost final : public RunSessionHost {
public:
    void setLastError(const std::optional<QString>& message) override { errors << message; }
    void setValidationErrors(const QStringList& errors) override { validation = errors; }
    void setShouldExpandDrawer(bool value) override { expandDrawer = value; }
    void resetRunPresentation(bool clearTimeSeries) override { resets << clearTimeSeries; }
    void applyRunAnnotations() override { ++annotationPasses; }
    void lightLiveConnection(const QUuid& connectionID) override { lit << connectionID; }

    QList<std::optional<QString>> errors;
    QStringList validation;
    bool expandDrawer = false;
    QList<bool> resets;
    int annotationPasses = 0;
    QList<QUuid> lit;
};

}  // namespace

// A run needs only the pager, the displays and something to tell: the
// placeholder leads the history while it runs, the first failure is told,
// and the finished record replaces the placeholder and is counted.
TEST_F(ModelFixture, ARunSessionWorksWithoutTheModel)
{
    kit.add("T", "trigger.manual");
    kit.add("A", "test.step");
    kit.add("F", "test.fail");
    kit.connect("T", "A");
    kit.connect("A", "F");
    RunHistoryPager history(executions, historyReads, kit.flow->id());
    DisplayTicks ticks(DisplayTicks::Dependencies{*kit.flow, clock, scheduler, keepAwake, center});
    RecordingHost host;
    RunSession session(RunSession::Dependencies{
        .flow = kit.flow,
        .registry = registry,
        .types = types,
        .clock = clock,
        .scheduler = scheduler,
        .breakpoints = breakpoints,
        .engine = engineDependencies(),
        .launcher = launcher,
        .pacedRuns = false,
        .history = history,
        .ticks = ticks,
        .host = host,
    });

    session.run(std::nullopt, {}, false);
    ASSERT_TRUE(session.isRunning());
    ASSERT_EQ(history.runs().size(), 1);
    const QUuid runID = history.runs().first().id;
    EXPECT_EQ(history.liveRunID(), runID);
    EXPECT_EQ(history.runs().first().status, ExecutionRunStatus::Running);
    EXPECT_EQ(host.resets, QList<bool>{true}) << "the Run button clears the time series too";
    EXPECT_TRUE(host.expandDrawer);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.isRunning() && registry.activeRuns().isEmpty(); }, 10000));
    EXPECT_EQ(host.errors.last(), QStringLiteral("F failed: disk full"));
    EXPECT_FALSE(history.liveRunID());
    ASSERT_EQ(history.runs().size(), 1);
    EXPECT_EQ(history.runs().first().status, ExecutionRunStatus::Failed);
    EXPECT_EQ(history.totalRunCount(), 1) << "counted after the save";
    EXPECT_EQ(session.executionResults().size(), 3);
}

// A pager goes without waiting for its reads (leaving an editor never
// waits for the history thread), is never called back, and the list
// announces only a change it made.
TEST_F(ModelFixture, APagerGoneBeforeItsReadsIsNeverCalledBack)
{
    storedRun(10);
    // The history thread busy with a long read of another editor's.
    std::promise<void> release;
    std::atomic_bool busyEnded = false;
    historyReads.start([future = release.get_future().share(), &busyEnded] {
        future.wait_for(std::chrono::seconds(60));
        busyEnded = true;
    });
    auto history = std::make_unique<RunHistoryPager>(executions, historyReads, kit.flow->id());
    bool paged = false, counted = false;
    history->loadFirstPage([&] { paged = true; });
    history->mergeStoredRuns(std::nullopt, [&] { paged = true; });
    history->countRuns([&](const std::expected<qint64, QString>&) { counted = true; });
    history.reset();
    EXPECT_FALSE(busyEnded) << "the pager went without waiting for the history thread";
    release.set_value();
    historyReads.waitForIdle();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(paged);
    EXPECT_FALSE(counted);

    RunHistoryPager pager(executions, historyReads, kit.flow->id());
    pager.loadFirstPage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pager.isLoading(); }, 10000));
    ASSERT_EQ(pager.runs().size(), 1);
    SignalCounter runs(&pager, &RunHistoryPager::runsChanged);
    pager.updateRun(QUuid::createUuid(), [](ExecutionRun& run) { run.status = ExecutionRunStatus::Cancelled; });
    EXPECT_EQ(runs.take(), 0) << "no entry with that id";
    pager.updateRun(pager.runs().first().id, [](ExecutionRun& run) { run.status = ExecutionRunStatus::Cancelled; });
    EXPECT_EQ(runs.take(), 1);
    EXPECT_EQ(pager.runs().first().status, ExecutionRunStatus::Cancelled);
}

// Count-ups follow the statuses they are given: a start timer's success
// starts its stop timer's (again from zero when it succeeds again, with one
// tick pending), reaching the stop timer ends it, and a late tick of an ended
// count-up changes nothing.
TEST_F(ModelFixture, DisplayTicksFollowTheStatusesTheyAreGiven)
{
    kit.add("Start", "utility.timer", {{"timerName", AnyCodable(QStringLiteral("Lap"))}});
    kit.add("Stop", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))},
                                     {"timerName", AnyCodable(QStringLiteral("Lap"))}});
    kit.add("Other", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))}});
    kit.connect("Start", "Stop");
    kit.connect("Start", "Other");
    DisplayTicks ticks(DisplayTicks::Dependencies{*kit.flow, clock, scheduler, keepAwake, center});
    SignalCounter changes(&ticks, &DisplayTicks::countUpsChanged);
    const WorkflowNodePtr stop = kit.node("Stop");
    const auto annotation = [&] { return stop->executionAnnotation().value_or(QStringLiteral("(none)")); };

    ticks.nodeStatusChanged(kit.id("Start"), NodeExecutionStatus::success());
    EXPECT_EQ(ticks.countUpNodeIDs(), QSet<QUuid>{stop->id()}) << "only the stop timer of the same name";
    EXPECT_EQ(annotation(), QStringLiteral("0ms"));
    clock.advance(2.5);
    scheduler.advance(2.5);
    EXPECT_EQ(annotation(), QStringLiteral("2.5s"));

    ticks.nodeStatusChanged(kit.id("Start"), NodeExecutionStatus::success());
    EXPECT_EQ(annotation(), QStringLiteral("0ms")) << "a second start counts from zero";
    EXPECT_EQ(scheduler.pendingCount(), 1);

    ticks.nodeStatusChanged(stop->id(), NodeExecutionStatus::running());
    EXPECT_TRUE(ticks.countUpNodeIDs().isEmpty());
    EXPECT_EQ(scheduler.pendingCount(), 0);
    clock.advance(1);
    scheduler.advance(1);
    EXPECT_EQ(annotation(), QStringLiteral("0ms"));
    EXPECT_EQ(changes.take(), 3);
}
