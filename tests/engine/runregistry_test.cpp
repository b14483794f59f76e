#include "engine/runregistry.h"
#include "support/manualclock.h"


#include <gtest/gtest.h>

namespace {

using S = NodeExecutionStatus;

struct RunRegistryFixture : ::testing::Test {
    ManualClock clock;
    RunRegistry registry { clock };
    struct Counter {
        int n = 0;
        int before = 0;
        void clear() { n = before = 0; }
        int count() const { return n; }
    } changes;
    QMetaObject::Connection connection = QObject::connect(&registry, &RunRegistry::activeRunsChanged, [this] {
        ++changes.n;
        EXPECT_EQ(changes.before, changes.n) << "announced before and after";
    });
    QMetaObject::Connection before = QObject::connect(&registry, &RunRegistry::activeRunsAboutToChange,
                                                      [this] { ++changes.before; });
    QUuid flow = QUuid::createUuid();
    QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
};

TEST_F(RunRegistryFixture, ProgressFollowsStatuses)
{
    const QUuid run = registry.beginRun(flow);
    struct Step { QUuid node; S status; QSet<QUuid> completed; std::optional<QUuid> current; bool announced; };
    const Step steps[] = {
        { a, S::running(), {}, a, true },
        { a, S::idle(), {}, a, false },       // idle and incoming change nothing
        { a, S::incoming(), {}, a, false },
        { b, S::running(), {}, b, true },
        { a, S::success(), { a }, b, true },  // another node stays current
        { a, S::running(), { a }, a, true },  // a loop body node runs again, still completed
        { a, S::deadEnd("outlet_no"), { a }, std::nullopt, true },
        { b, S::failed("x"), { a, b }, std::nullopt, true },
    };
    for (const Step& step : steps) {
        changes.clear();
        registry.updateProgress(run, step.node, step.status);
        const auto progress = registry.activeRun(flow);
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->completedNodeIDs, step.completed);
        EXPECT_EQ(progress->currentNodeID, step.current);
        EXPECT_EQ(changes.count(), step.announced ? 1 : 0);
    }
    for (const S& finishing : { S::skipped(), S::disabled() }) {
        const QUuid node = QUuid::createUuid();
        registry.updateProgress(run, node, finishing);
        EXPECT_TRUE(registry.activeRun(flow)->completedNodeIDs.contains(node));
    }

    registry.resetProgress(run);
    EXPECT_EQ(registry.activeRun(flow), RunRegistry::RunProgress {});
    EXPECT_TRUE(registry.runningWorkflowIDs().contains(flow));
}

TEST_F(RunRegistryFixture, RunsBeginAndEnd)
{
    const QUuid first = registry.beginRun(flow);
    clock.advance(1);
    const QUuid second = registry.beginRun(flow);
    registry.updateProgress(second, a, S::success());
    EXPECT_EQ(registry.activeRuns().size(), 2);
    EXPECT_EQ(registry.activeRun(flow)->completedNodeIDs, QSet<QUuid> { a }) << "the later run's progress";
    EXPECT_EQ(registry.runningWorkflowIDs(), QSet<QUuid> { flow });
    EXPECT_EQ(registry.activeRuns().value(second).startTime, clock.now());

    changes.clear();
    const QUuid unknown = QUuid::createUuid();
    registry.updateProgress(unknown, a, S::running());
    registry.resetProgress(unknown);
    EXPECT_EQ(changes.count(), 0);
    registry.endRun(unknown);
    EXPECT_EQ(changes.count(), 1) << "ending an unknown run still notifies";
    EXPECT_EQ(registry.activeRuns().size(), 2);

    registry.endRun(second);
    registry.endRun(first);
    EXPECT_FALSE(registry.activeRun(flow));
    EXPECT_TRUE(registry.runningWorkflowIDs().isEmpty());
}

} // namespace

namespace {

// A burst puts many runs of one flow in flight at once: the flow's latest run
// and the running flows are answered from the registry's index, which every
// begin, end and wholesale replacement keeps right.
TEST_F(RunRegistryFixture, TheIndexFollowsManyRunsInFlight)
{
    const QUuid other = QUuid::createUuid();
    QList<QUuid> runs;
    for (int n = 0; n < 200; ++n) {
        // Pairs of runs begin at the same time: the one begun last is the latest.
        if (n % 2 == 0)
            clock.advance(1);
        runs << registry.beginRun(n % 10 == 9 ? other : flow);
        registry.updateProgress(runs.last(), a, n % 3 ? S::running() : S::success());
        const auto latest = registry.activeRun(n % 10 == 9 ? other : flow);
        ASSERT_TRUE(latest);
        EXPECT_EQ(*latest, registry.activeRuns().value(runs.last()).progress) << n;
    }
    EXPECT_EQ(registry.runningWorkflowIDs(), (QSet<QUuid> { flow, other }));
    EXPECT_TRUE(registry.isRunning(other));

    // Ending the latest run makes the one begun before it the latest.
    registry.endRun(runs[198]);
    registry.updateProgress(runs[197], b, S::success());
    EXPECT_EQ(registry.activeRun(flow)->completedNodeIDs, (QSet<QUuid> { b })) << "run 197 is the latest now";
    for (int n = 0; n < 200; ++n) {
        if (n % 10 == 9)
            registry.endRun(runs[n]);
    }
    EXPECT_FALSE(registry.isRunning(other));
    EXPECT_FALSE(registry.activeRun(other));
    EXPECT_EQ(registry.runningWorkflowIDs(), QSet<QUuid> { flow });

    // A wholesale replacement is indexed as it stands.
    QHash<QUuid, RunRegistry::RunInfo> kept;
    const QUuid early = QUuid::createUuid(), late = QUuid::createUuid();
    kept.insert(early, { early, other, clock.now().addSecs(-5), { { a }, std::nullopt, {} } });
    kept.insert(late, { late, other, clock.now(), { { b }, std::nullopt, {} } });
    registry.setActiveRuns(kept);
    EXPECT_EQ(registry.runningWorkflowIDs(), QSet<QUuid> { other });
    EXPECT_EQ(registry.activeRun(other)->completedNodeIDs, QSet<QUuid> { b });
    EXPECT_FALSE(registry.activeRun(flow));
    registry.endRun(late);
    EXPECT_EQ(registry.activeRun(other)->completedNodeIDs, QSet<QUuid> { a });
    registry.endRun(early);
    EXPECT_TRUE(registry.runningWorkflowIDs().isEmpty());
}

} // namespace
