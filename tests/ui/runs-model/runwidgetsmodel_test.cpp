#include "ui/runs-model/pipelinedots.h"
#include "ui/runs-model/recentrundisplay.h"
#include "ui/runs-model/relativetime.h"
#include "ui/runs-model/runsparkline.h"
#include "ui/runs-model/runstatus.h"

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "support/pinnedlocale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {


}  // namespace

TEST(RunWidgetsModel, RelativeTimeLabelsAndPeriods)
{
    struct Case { double seconds; const char* label; double period; };
    const Case cases[] = {
        {4.9, "just now", 5}, {5.0, "5s ago", 5}, {59.9, "55s ago", 5}, {60, "1m ago", 60},
        {3599, "59m ago", 60}, {3600, "1h ago", 60}, {86399, "23h ago", 60}, {86400, "1d ago", 60},
        {-10, "just now", 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relativeTimeLabel(c.seconds), c.label) << c.seconds;
        EXPECT_EQ(relativeTimeRefreshPeriod(c.seconds), c.period) << c.seconds;
    }
}

TEST(RunWidgetsModel, StatusWordsStartTextAndSubflowBadge)
{
    EXPECT_EQ(runStatusLook(ExecutionRunStatus::Running), (RunStatusLook{"Running", "orange"}));
    EXPECT_EQ(runStatusLook(ExecutionRunStatus::Completed), (RunStatusLook{"Success", "green"}));
    EXPECT_EQ(runStatusLook(ExecutionRunStatus::Failed), (RunStatusLook{"Failed", "red"}));
    EXPECT_EQ(runStatusLook(ExecutionRunStatus::Cancelled), (RunStatusLook{"Cancelled", "gray"}));
    EXPECT_FALSE(standardColor("purple").isValid());

    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), QDateTime(QDate(2026, 3, 4), QTime(15, 5, 7), Qt::UTC));
    run.status = ExecutionRunStatus::Failed;
    const QString start = runStartText(run.startTime);
    EXPECT_EQ(start.left(11), "Mar 4, 2026");
    EXPECT_TRUE(start.contains("3:05:07")) << start.toStdString();
    EXPECT_TRUE(start.endsWith("PM")) << start.toStdString();
    EXPECT_EQ(runHeaderText(run), "Failed — " + start);

    struct Case { QList<std::optional<QString>> annotations; bool badge; };
    const Case cases[] = {
        {{}, false},
        {{std::nullopt, QString("_runBy:subflow")}, true},
        {{QString("called _runBy:subflow by X")}, true},
        {{QString("_runBy:agent")}, false},
        {{QString("_RUNBY:SUBFLOW")}, false},
        {{QString("_runBy:subflow"), QString("_runBy:subflow")}, true},
    };
    for (const Case& c : cases) {
        ExecutionRun r = ExecutionRun::started(QUuid::createUuid(), QDateTime::currentDateTimeUtc());
        for (const auto& annotation : c.annotations) {
            NodeExecutionRecord record = NodeExecutionRecord::started(QUuid::createUuid(), "n", "action.x", r.startTime);
            record.annotation = annotation;
            r.storeRecord(record);
        }
        EXPECT_EQ(isSubflowRun(r), c.badge);
    }
}

TEST(RunWidgetsModel, RecentRunDisplayAndSparkline)
{
    ExecutionRunSummary summary{QUuid::createUuid(), QUuid::createUuid(), QDateTime::currentDateTimeUtc(), {},
                                "failed", {}, std::nullopt};
    EXPECT_EQ(RecentRunDisplay(summary, std::nullopt).title, "Unknown Flow");
    EXPECT_EQ(RecentRunDisplay(summary, QString("Now")).title, "Now");
    summary.workflowName = "";
    EXPECT_EQ(RecentRunDisplay(summary, QString("Now")).title, "") << "only absence falls through";
    summary.workflowName = "Then";
    const RecentRunDisplay display(summary, QString("Now"));
    EXPECT_EQ(display.title, "Then");
    EXPECT_EQ(display.glyph, "xmark.circle.fill");
    EXPECT_EQ(display.glyphColorName, "red");
    EXPECT_EQ(display, RecentRunDisplay(summary, QString("Now")));
    summary.startTime = summary.startTime.addSecs(1);
    EXPECT_NE(display, RecentRunDisplay(summary, QString("Now")));

    struct Case { const char* status; const char* glyph; const char* color; };
    const Case cases[] = {
        {"completed", "checkmark.circle.fill", "green"}, {"running", "arrow.triangle.2.circlepath", "blue"},
        {"cancelled", "minus.circle.fill", "orange"},    {"Completed", "circle.fill", "gray"},
        {"", "circle.fill", "gray"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecentRunDisplay::glyphFor(c.status), c.glyph) << c.status;
        EXPECT_EQ(RecentRunDisplay::glyphColorNameFor(c.status), c.color) << c.status;
    }

    using Bar = RunSparkline::Bar;
    auto samples = [](QStringList statuses) {
        QList<RunStatusSample> out;
        for (const QString& s : statuses)
            out.append({s, QDateTime(), std::nullopt});
        return out;
    };
    QStringList twelve{"failed"};
    for (int i = 0; i < 11; ++i)
        twelve.append("completed");
    QList<Bar> tenBars(9, Bar::Success);
    tenBars.append(Bar::Failure);
    EXPECT_EQ(RunSparkline(samples(twelve), 10).bars, tenBars);
    EXPECT_EQ(RunSparkline(samples({"running", "completed", "cancelled"}), 10).bars,
              (QList<Bar>{Bar::Neutral, Bar::Success, Bar::Neutral}));
    EXPECT_TRUE(RunSparkline(samples({}), 10).bars.isEmpty());
    EXPECT_TRUE(RunSparkline(samples({"completed"}), 0).bars.isEmpty());
    EXPECT_EQ(RunSparkline(samples({"FAILED"}), 10).bars, QList<Bar>{Bar::Neutral});
}

TEST(RunWidgetsModel, PipelineDotLimitsOrderAndStates)
{
    using namespace PipelineDots;
    NodeTypeRegistry types;
    NodeTypeDefinition trigger;
    trigger.id = "trigger.manual";
    trigger.category = NodeCategory::Trigger;
    types.registerDefinition(trigger);

    Workflow flow(QUuid::createUuid(), "f");
    QList<QUuid> ids;
    for (int i = 0; i < 20; ++i) {
        auto node = flow.addNode(i == 0 ? "trigger.manual" : "unknown.type", QPointF(i * 10, 0));
        ids.append(node->id());
        if (i > 0)
            flow.addConnection(ids[i - 1], "outlet_out", ids[i], "inlet_in");
    }
    const Dots dots = makeDots(flow, types);
    ASSERT_EQ(dots.dots.size(), 20);
    EXPECT_TRUE(dots.inRunOrder);
    EXPECT_EQ(dots.dots[0].category, NodeCategory::Trigger);
    EXPECT_EQ(dots.dots[1].category, NodeCategory::Utility) << "unknown types draw as utility";

    struct LimitCase { Size size; int drawn; int overflow; };
    for (const LimitCase& c : {LimitCase{Size::Strip, 7, 13}, {Size::Card, 11, 9}, {Size::Table, 9, 11}, {Size::Menu, 5, 15}}) {
        const Visible visible = visibleDots(dots.dots, metrics(c.size).limit);
        EXPECT_EQ(visible.drawn.size(), c.drawn);
        EXPECT_EQ(visible.overflow, c.overflow);
    }
    EXPECT_EQ(visibleDots(dots.dots.mid(0, 8), 8).overflow, 0);
    EXPECT_EQ(visibleDots(dots.dots.mid(0, 9), 8).overflow, 2);

    // A cycle: by position, then by id text; no run order.
    Workflow cyclic(QUuid::createUuid(), "c");
    auto a = cyclic.addNode("x", QPointF(50, 0));
    auto b = cyclic.addNode("x", QPointF(10, 5));
    auto c = cyclic.addNode("x", QPointF(10, 5));
    cyclic.addConnection(a->id(), "outlet_out", b->id(), "inlet_in");
    cyclic.putConnection(Connection{QUuid::createUuid(), b->id(), "outlet_out", a->id(), "inlet_in"});
    const Dots sorted = makeDots(cyclic, types);
    EXPECT_FALSE(sorted.inRunOrder);
    ASSERT_EQ(sorted.dots.size(), 3);
    EXPECT_EQ(sorted.dots[2].id, a->id());
    const bool bFirst = b->id().toString().toUpper() < c->id().toString().toUpper();
    EXPECT_EQ(sorted.dots[0].id, bFirst ? b->id() : c->id());

    // States.
    const QList<Dot>& d = dots.dots;
    EXPECT_EQ(dotState(0, d, std::nullopt), DotState::Current) << "nothing reported yet";
    EXPECT_EQ(dotState(1, d, std::nullopt), DotState::Pending);
    EXPECT_EQ(dotState(99, d, std::nullopt), DotState::Pending);
    RunRegistry::RunProgress progress;
    progress.completedNodeIDs = {ids[0]};
    EXPECT_EQ(dotState(0, d, progress), DotState::Completed);
    EXPECT_EQ(dotState(1, d, progress), DotState::Pending) << "no current node";
    progress.currentNodeID = ids[15];
    EXPECT_EQ(dotState(15, d, progress), DotState::Current);
    EXPECT_EQ(overflowTint(11, d, progress), NodeCategory::Utility) << "current among the hidden";
    progress.currentNodeID = ids[3];
    EXPECT_EQ(overflowTint(11, d, progress), std::nullopt);
    EXPECT_EQ(overflowTint(11, d, std::nullopt), std::nullopt);
}

TEST(RunWidgetsModel, PipelineMotionWithInjectedTime)
{
    using namespace PipelineDots;
    // A cycle of each value.
    EXPECT_NEAR(motion(0, true, false).pulse, 0, 1e-9);
    EXPECT_NEAR(motion(0.7, true, false).pulse, 1, 1e-9);
    EXPECT_NEAR(motion(1.4, true, false).pulse, 0, 1e-9);
    EXPECT_NEAR(*motion(1.2, true, false).sweep, 0.5, 1e-9);
    EXPECT_NEAR(*motion(2.4 + 0.6, true, false).sweep, 0.25, 1e-9);
    EXPECT_NEAR(motion(0.8, true, false).bob, 1, 1e-9);
    EXPECT_NEAR(motion(-0.8, true, false).bob, -1, 1e-9);

    // Reduce motion: the current dot holds still at its middle look.
    const Motion still = motion(123.4, true, true);
    EXPECT_FALSE(still.sweep);
    const DotLook current = dotLook(DotState::Current, false, still, 8);
    EXPECT_NEAR(current.scale, 1.09, 1e-9);
    EXPECT_NEAR(current.glow, 0.65, 1e-9);
    EXPECT_NEAR(current.haloOpacity, 0.4, 1e-9);
    EXPECT_EQ(current.offsetY, 0);
    EXPECT_EQ(labelPhase(true, true, still), 0.5);

    const Motion off = motion(5, false, false);
    EXPECT_EQ(off.pulse, 0);
    EXPECT_FALSE(off.sweep);
    EXPECT_EQ(dotLook(DotState::Idle, false, off, 8).glow, 0.25);
    EXPECT_EQ(dotLook(DotState::Current, true, off, 8).opacity, 0.3) << "disabled stays dim";
    EXPECT_EQ(dotLook(DotState::Pending, false, off, 8).opacity, 0.25);
}
