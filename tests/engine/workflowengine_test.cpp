#include "engine/executionrunsaving.h"
#include "support/enginetestkit.h"

#include <gtest/gtest.h>

namespace {

using S = NodeExecutionStatus;

// A flow in one line per part: nodes "name:type", edges "from>to" or
// "from.outlet>to", what ran (with record status), what was only reported
// skipped, the run's outcome.
struct GraphCase {
    const char* name;
    QStringList nodes;
    QStringList edges;
    std::optional<QString> trigger;
    QStringList succeeded;
    QStringList failed;
    QStringList skipped;  // reported skipped, no record
    ExecutionRunStatus status;
};

void build(FlowKit& kit, const QStringList& nodes, const QStringList& edges)
{
    for (const QString& spec : nodes) {
        const QStringList parts = spec.split(u':');
        AnyCodable::Map cfg;
        if (parts.size() > 2 && !parts[2].isEmpty())
            cfg.insert("take", parts[2]);
        kit.add(parts[0], parts[1], cfg, parts.size() > 3 && parts[3] == "off");
    }
    for (const QString& spec : edges) {
        const QStringList ends = spec.split(u'>');
        const QStringList from = ends[0].split(u'.');
        kit.connect(from[0], ends[1], from.size() > 1 ? "outlet_" + from[1] : QStringLiteral("outlet_out"));
    }
}

TEST(WorkflowEngine, GraphsRunByTheirConnections)
{
    const GraphCase cases[] = {
        { "linear chain", { "T:test.trigger", "A:test.step", "B:test.step", "C:test.step" }, { "T>A", "A>B", "B>C" },
          "T", { "T", "A", "B", "C" }, {}, {}, ExecutionRunStatus::Completed },
        { "fan-out and fan-in", { "T:test.trigger", "A:test.step", "B:test.step", "C:test.step" },
          { "T>A", "T>B", "A>C", "B>C" }, "T", { "T", "A", "B", "C" }, {}, {}, ExecutionRunStatus::Completed },
        { "a diamond whose one side fails", { "T:test.trigger", "A:test.step", "B:test.fail", "C:test.step", "D:test.step" },
          { "T>A", "A>B", "A>C", "B>D", "C>D" }, "T", { "T", "A", "C" }, { "B" }, { "D" }, ExecutionRunStatus::Failed },
        { "a branch passes over the untaken side", { "T:test.trigger", "Q:test.branch:yes", "Y:test.step", "N:test.step", "N2:test.step" },
          { "T>Q", "Q.yes>Y", "Q.no>N", "N>N2" }, "T", { "T", "Q", "Y" }, {}, { "N", "N2" }, ExecutionRunStatus::Completed },
        { "a branch label matches its outlet whatever its case", { "T:test.trigger", "Q:test.branch:Yes", "Y:test.step" },
          { "T>Q", "Q.yes>Y" }, "T", { "T", "Q", "Y" }, {}, {}, ExecutionRunStatus::Completed },
        { "a dead end", { "T:test.trigger", "Q:test.branch:no", "Y:test.step" }, { "T>Q", "Q.yes>Y" }, "T",
          { "T", "Q" }, {}, { "Y" }, ExecutionRunStatus::Completed },
        { "a node fed by a taken and an untaken outlet still runs",
          { "T:test.trigger", "Q:test.branch:yes", "J:test.step" }, { "T>Q", "Q.yes>J", "Q.no>J" }, "T",
          { "T", "Q", "J" }, {}, {}, ExecutionRunStatus::Completed },
        { "the other trigger's part is passed over quietly",
          { "T:test.trigger", "U:test.trigger", "A:test.step", "B:test.step" }, { "T>A", "U>B" }, "T",
          { "T", "A" }, {}, {}, ExecutionRunStatus::Completed },
        { "without a trigger every enabled entry starts and an unconnected node runs",
          { "T:test.trigger", "A:test.step", "Loose:test.step" }, { "T>A" }, std::nullopt,
          { "T", "A", "Loose" }, {}, {}, ExecutionRunStatus::Completed },
        { "without a trigger a disabled entry's own part is passed over quietly",
          { "T:test.trigger", "D:test.trigger::off", "OnlyD:test.step", "Both:test.step" },
          { "T>Both", "D>Both", "D>OnlyD" }, std::nullopt, { "T", "Both" }, {}, {}, ExecutionRunStatus::Completed },
        { "an empty flow completes", {}, {}, std::nullopt, {}, {}, {}, ExecutionRunStatus::Completed },
        { "a trigger that is not in the flow fails the run", { "T:test.trigger", "A:test.step" }, { "T>A" },
          "Missing", {}, {}, {}, ExecutionRunStatus::Failed },
        { "a failed node in the middle of a chain", { "T:test.trigger", "A:test.fail", "B:test.step", "C:test.step" },
          { "T>A", "A>B", "B>C" }, "T", { "T" }, { "A" }, { "B", "C" }, ExecutionRunStatus::Failed },
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlowKit kit;
        build(kit, c.nodes, c.edges);
        const ExecutionRun run = kit.run(c.trigger, Payload({ { "seed", PayloadValue::string("s") } }));
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.endTime.has_value());
        EXPECT_EQ(run.nodeResults.size(), c.succeeded.size() + c.failed.size());
        for (const QString& name : c.succeeded) {
            ASSERT_TRUE(run.nodeResults.contains(kit.id(name))) << name.toStdString();
            const NodeExecutionRecord& record = run.nodeResults[kit.id(name)];
            EXPECT_TRUE(record.status.is(S::Kind::success)) << name.toStdString();
            EXPECT_FALSE(record.error.has_value()) << "no branch marker survives: " << name.toStdString();
            EXPECT_EQ(record.nodeName, name);
        }
        for (const QString& name : c.failed) {
            const NodeExecutionRecord record = run.nodeResults.value(kit.id(name));
            EXPECT_EQ(record.status.text(), QStringLiteral("scriptFailed(1, \"boom\")"));
            EXPECT_EQ(record.error, record.status.text());
            EXPECT_EQ(kit.recorder.kindsOf(kit.id(name)), "running failed");
        }
        for (const QString& name : c.skipped) {
            EXPECT_TRUE(kit.recorder.kindsOf(kit.id(name)).endsWith("skipped")) << name.toStdString();
            EXPECT_FALSE(run.nodeResults.contains(kit.id(name)));
        }
        int skippedRecords = 0;
        for (const NodeExecutionRecord& record : kit.recorder.records())
            skippedRecords += record.status.is(S::Kind::skipped) ? 1 : 0;
        EXPECT_GE(skippedRecords, c.skipped.size()) << "each skipped node reaches the record handler";
    }
}

TEST(WorkflowEngine, PayloadsFlowAlongTheirConnections)
{
    FlowKit kit;
    build(kit, { "T:test.trigger", "A:test.step", "B:test.step", "C:test.step", "R:test.route", "RA:test.step",
                       "RB:test.step", "Q:test.branch:no", "Y:test.step" },
                 { "T>A", "T>B", "A>C", "B>C", "T>R", "R.a>RA", "R.b>RB", "T>Q", "Q.yes>Y" });
    const ExecutionRun run = kit.run(QStringLiteral("T"), Payload({ { "seed", PayloadValue::string("s") } }));
    ASSERT_EQ(run.status, ExecutionRunStatus::Completed);

    const Payload c = *run.nodeResults[kit.id("C")].inputPayload;
    EXPECT_TRUE(c.data.contains("A") && c.data.contains("B") && c.data.contains("seed")) << "fan-in merges both sources";
    const Payload ra = *run.nodeResults[kit.id("RA")].inputPayload;
    const Payload rb = *run.nodeResults[kit.id("RB")].inputPayload;
    EXPECT_EQ(ra, Payload({ { "route", PayloadValue::string("a") } })) << "a routed outlet carries its own payload";
    EXPECT_TRUE(rb.data.contains("seed") && rb.data.contains("route")) << "an outlet without one carries the whole output";
    EXPECT_EQ(run.nodeResults[kit.id("R")].outletPayloads->size(), 1);

    EXPECT_EQ(kit.recorder.kindsOf(kit.id("Q")), "running success deadEnd");
    EXPECT_EQ(kit.recorder.statusesOf(kit.id("Q")).last().text(), "outlet_no");
    EXPECT_EQ(run.nodeResults[kit.id("Q")].annotation, "no");
    QCoreApplication::processEvents(); // card annotations travel to the main thread
    EXPECT_EQ(kit.flow->node(kit.id("Q"))->executionAnnotation(), "no");
}

TEST(WorkflowEngine, DisabledNodesPassTheirInputOn)
{
    struct Case { const char* type; QString annotation; QStringList after; QStringList skippedAfter; };
    const Case cases[] = {
        { "test.step", "Disabled \u2014 passed through", { "Next" }, {} },
        { "test.branch", "Disabled \u2014 continued via Yes", { "Yes" }, { "No" } },
        { "test.items", "Disabled \u2014 0 iterations, continued via Done", { "Done" }, { "Body" } },
        { "test.other", "Disabled \u2014 passed through via Other", { "Other" }, {} },
        { "test.ghost", "Disabled \u2014 0 iterations, continued via outlet_done", { "Done" }, { "Next" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FlowKit kit;
        kit.add("T", "test.trigger");
        kit.add("D", c.type, {}, true);
        kit.connect("T", "D");
        for (const auto& [name, outlet] : { std::pair { "Next", "outlet_out" }, { "Yes", "outlet_yes" }, { "No", "outlet_no" },
                                            { "Body", "outlet_loop" }, { "Done", "outlet_done" }, { "Other", "outlet_other" } }) {
            if (c.after.contains(name) || c.skippedAfter.contains(name)) {
                kit.add(name, "test.step");
                kit.connect("D", name, outlet);
            }
        }
        const ExecutionRun run = kit.run(QStringLiteral("T"), Payload({ { "seed", PayloadValue::string("s") } }));
        const NodeExecutionRecord record = run.nodeResults.value(kit.id("D"));
        EXPECT_TRUE(record.status.is(S::Kind::disabled));
        EXPECT_EQ(record.annotation, c.annotation);
        EXPECT_FALSE(record.error.has_value());
        EXPECT_EQ(record.outputPayload, record.inputPayload);
        EXPECT_EQ(kit.recorder.kindsOf(kit.id("D")), "disabled") << "no running, the executor is not called";
        for (const QString& name : c.after) {
            ASSERT_TRUE(run.nodeResults.contains(kit.id(name))) << name.toStdString();
            EXPECT_EQ(run.nodeResults[kit.id(name)].inputPayload->data.value("seed"), PayloadValue::string("s"));
        }
        for (const QString& name : c.skippedAfter)
            EXPECT_FALSE(run.nodeResults.contains(kit.id(name))) << name.toStdString();
        EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    }
}

TEST(WorkflowEngine, ACycleFailsTheRunWithoutRunningAnything)
{
    FlowKit kit;
    kit.add("A", "test.step");
    kit.add("B", "test.step");
    kit.connect("A", "B");
    kit.connect("B", "A");
    const ExecutionRun run = kit.run(std::nullopt);
    EXPECT_EQ(run.status, ExecutionRunStatus::Failed);
    EXPECT_TRUE(run.nodeResults.isEmpty());
    EXPECT_TRUE(run.endTime.has_value());
    EXPECT_EQ(kit.recorder.statusCount(), 0);
    EXPECT_FALSE(kit.breaker.state(kit.flow->id()).has_value());
}

TEST(WorkflowEngine, WithoutAnExecutorANodeFails)
{
    FlowKit kit;
    NodeExecutorRegistry bare; // not even the pass-through fallback
    kit.add("T", "test.trigger");
    kit.add("X", "action.example");
    kit.add("After", "test.step");
    kit.connect("T", "X");
    kit.connect("X", "After");
    WorkflowEngine engine = kit.makeEngine(bare);
    const ExecutionRun run = engine.run({ .flow = kit.flow.get(), .triggerNodeID = kit.id("X"),
                                          .statusHandler = kit.recorder.statusHandler(),
                                          .recordHandler = kit.recorder.recordHandler() });
    EXPECT_EQ(run.status, ExecutionRunStatus::Failed);
    EXPECT_EQ(run.nodeResults.value(kit.id("X")).error, "noExecutor(\"action.example\")");
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("After")), "skipped");

    const ExecutionRun fallback = kit.run(QStringLiteral("T")); // the kit's registry has the pass-through fallback
    EXPECT_EQ(fallback.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(fallback.nodeResults.size(), 3);
}

TEST(WorkflowEngine, TopLevelRunsReportToTheLoopBreaker)
{
    FlowKit kit;
    kit.add("T", "test.trigger");
    WorkflowEngine engine = kit.makeEngine();
    engine.run({ .flow = kit.flow.get(), .triggerNodeID = kit.id("T"),
                 .callStack = SubflowCallStack { { QUuid::createUuid() } } });
    EXPECT_FALSE(kit.breaker.state(kit.flow->id()).has_value()) << "a child run records nothing";
    kit.run(QStringLiteral("T"));
    ASSERT_TRUE(kit.breaker.state(kit.flow->id()).has_value());
    EXPECT_EQ(kit.breaker.state(kit.flow->id())->lastCompletionAt, kit.clock.monotonicNow());
}

} // namespace

namespace {

class MemorySaver final : public ExecutionRunSaving {
public:
    std::expected<void, QString> saveRun(const ExecutionRun& run) override
    {
        std::lock_guard lock(mutex);
        saved.append(run);
        return {};
    }
    std::mutex mutex;
    QList<ExecutionRun> saved;
};

TEST(WorkflowEngine, StartedRunsReturnAtOnceAndAreSavedWhenASaverIsGiven)
{
    FlowKit kit;
    kit.add("T", "test.trigger");
    kit.add("A", "test.step");
    kit.connect("T", "A");
    MemorySaver saver;
    WorkflowEngine engine = kit.makeEngine(kit.executors, &saver);
    QFuture<ExecutionRun> future = engine.start({ .flow = kit.flow.get(), .triggerNodeID = kit.id("T"),
                                                  .statusHandler = kit.recorder.statusHandler() });
    const ExecutionRun run = future.result();
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(run.nodeResults.size(), 2);
    ASSERT_EQ(saver.saved.size(), 1);
    EXPECT_EQ(saver.saved.first(), run);
}

TEST(WorkflowEngine, StoppingReachesOnlyTheLatestRun)
{
    FlowKit kit;
    kit.add("T", "test.trigger");
    WorkflowEngine engine = kit.makeEngine();
    kit.run(engine, QStringLiteral("T"));
    const auto first = engine.context();
    kit.run(engine, QStringLiteral("T"));
    const auto second = engine.context();
    ASSERT_NE(first, second);
    engine.cancel();
    EXPECT_TRUE(second->isCancelled());
    EXPECT_FALSE(first->isCancelled());
    EXPECT_EQ(second->callStack().entries, QList<QUuid> { kit.flow->id() });
    EXPECT_EQ(second->invocationBudget()->limit(), 64);
    second->log(LogLine {}); // no log handler: the line is dropped
}

} // namespace

namespace {

TEST(WorkflowEngine, ConnectionsToNodesThatAreGone)
{
    FlowKit kit;
    kit.add("T", "test.trigger");
    kit.add("F", "test.fail");
    kit.add("Orphan", "test.step");
    kit.connect("T", "F");
    kit.connect("F", "Missing target");
    kit.connect("Missing source", "Orphan");
    const ExecutionRun run = kit.run(std::nullopt); // Orphan is not passed over as unreachable from a trigger
    EXPECT_EQ(run.status, ExecutionRunStatus::Failed);
    bool unknownSkipped = false;
    for (const NodeExecutionRecord& record : kit.recorder.records())
        unknownSkipped |= record.status.is(NodeExecutionStatus::Kind::skipped) && record.nodeName == "Unknown"
            && record.nodeTypeID.isEmpty();
    EXPECT_TRUE(unknownSkipped) << "a missing target behind a failure is reported as Unknown";
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("Orphan")), "") << "a node fed by a missing source never runs";
    EXPECT_FALSE(run.nodeResults.contains(kit.id("Orphan")));
}

// A caller that made the run's id and keeps its stop source stops exactly
// that run, even when a later run on the same engine started since.
TEST(WorkflowEngine, CallerMadeIdAndStopSourceReachExactlyThatRun)
{
    FlowKit kit;
    kit.setExecutor("test.patient", [](const WorkflowNodeData&, const Payload&, ExecutionContext& context) {
        context.clock().sleepFor(3600, context.stopToken());
        return NodeOutput::payload({});
    });
    kit.add("T", "test.trigger");
    kit.add("P", "test.patient");
    kit.connect("T", "P");
    kit.add("Q", "test.trigger");
    WorkflowEngine engine = kit.makeEngine();
    const QUuid runID = QUuid::createUuid();
    std::stop_source stop;
    QFuture<ExecutionRun> future = engine.start({ .flow = kit.flow.get(), .triggerNodeID = kit.id("T"),
                                                  .runID = runID, .stopSource = stop });
    ASSERT_TRUE(kit.clock.waitForSleepers(1));
    kit.run(engine, QStringLiteral("Q")); // a later run: engine.cancel() would now reach that one
    stop.request_stop();
    const ExecutionRun run = future.result();
    EXPECT_EQ(run.id, runID);
    EXPECT_EQ(run.status, ExecutionRunStatus::Cancelled);
}

} // namespace
