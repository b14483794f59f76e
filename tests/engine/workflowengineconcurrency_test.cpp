#include "engine/breakpointexecutor.h"
#include "engine/runferrowisperror.h"
#include "engine/workerpool.h"
#include "support/breakpointtabletestpeer.h"
#include "support/enginetestkit.h"

#include <atomic>
#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using S = NodeExecutionStatus;

// Lets executors wait until the test opens it; counts who arrived.
class Gate {
public:
    void arrive()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    bool waitForArrivals(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_arrived >= count; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_arrived = 0;
    bool m_open = false;
};

// Moves the manual clock to each waiter's deadline in turn, until stopped.
class ClockDriver {
public:
    explicit ClockDriver(ManualClock& clock) : m_thread([this, &clock] {
        while (!m_stop)
            clock.advanceToNextDeadline(20ms);
    }) { }
    ~ClockDriver()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

TEST(WorkflowEngineConcurrency, CancellingStartsNothingMoreAndEndsCancelled)
{
    FlowKit kit;
    Gate gate;
    kit.setExecutor("test.gate", [&](const WorkflowNodeData&, const Payload&, ExecutionContext&) {
        gate.arrive(); // ignores the stop flag: it finishes when the gate opens
        return NodeOutput::payload({});
    });
    kit.setExecutor("test.patient", [](const WorkflowNodeData&, const Payload&, ExecutionContext& context) {
        context.clock().sleepFor(3600, context.stopToken()); // watches the flag: ends at once
        return NodeOutput::payload({});
    });
    kit.add("T", "test.trigger");
    kit.add("G", "test.gate");
    kit.add("P", "test.patient");
    kit.add("After", "test.step");
    kit.connect("T", "G");
    kit.connect("T", "P");
    kit.connect("G", "After");
    WorkflowEngine engine = kit.makeEngine();
    ExecutionRun run;
    std::thread runner([&] { run = kit.run(engine, QStringLiteral("T")); });
    ASSERT_TRUE(gate.waitForArrivals(1));
    ASSERT_TRUE(kit.clock.waitForSleepers(1));
    engine.cancel();
    engine.cancel(); // a second stop changes nothing
    gate.open();
    runner.join();

    EXPECT_EQ(run.status, ExecutionRunStatus::Cancelled);
    EXPECT_TRUE(engine.context()->isCancelled());
    EXPECT_TRUE(run.nodeResults.contains(kit.id("T")));
    EXPECT_FALSE(run.nodeResults.contains(kit.id("G")));
    EXPECT_FALSE(run.nodeResults.contains(kit.id("P")));
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("After")), "") << "no node starts after the stop";
    EXPECT_TRUE(run.endTime.has_value());
}

// A run stopped within its first node, or before it, keeps the payload its
// trigger was given: a stored run never loses the event that started it. A
// trigger whose step ended keeps its record; one stopped before that (or cut
// by the stop) keeps an idle record with the payload. Nodes after it keep
// none, as before.
TEST(WorkflowEngineConcurrency, AStoppedRunKeepsItsTriggersPayload)
{
    enum class Stop { beforeTheRun, whileTheTriggerRuns, whileTheTriggerRunsAndItThrows };
    struct Case {
        const char* name;
        Stop stop;
        NodeExecutionStatus::Kind triggerStatus;
    };
    const Case cases[] = {
        { "stopped before the run began", Stop::beforeTheRun, NodeExecutionStatus::Kind::idle },
        { "stopped while the trigger ran", Stop::whileTheTriggerRuns, NodeExecutionStatus::Kind::success },
        { "a trigger the stop cut", Stop::whileTheTriggerRunsAndItThrows, NodeExecutionStatus::Kind::idle },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowKit kit;
        kit.setExecutor("test.trigger", [&](const WorkflowNodeData&, const Payload&, ExecutionContext& context) {
            const bool slept = context.clock().sleepFor(3600, context.stopToken());
            if (!slept && c.stop == Stop::whileTheTriggerRunsAndItThrows)
                throw ExecutionError::cancelled();
            return NodeOutput::payload({});
        });
        kit.add("T", "test.trigger");
        kit.add("A", "test.step");
        kit.connect("T", "A");
        WorkflowEngine engine = kit.makeEngine();
        const Payload request({ { "body", PayloadValue::string("the request") } });
        std::stop_source stop;
        if (c.stop == Stop::beforeTheRun)
            stop.request_stop();
        QFuture<ExecutionRun> future = engine.start(
            { .flow = kit.flow.get(), .triggerNodeID = kit.id("T"), .payload = request, .stopSource = stop });
        if (c.stop != Stop::beforeTheRun) {
            ASSERT_TRUE(kit.clock.waitForSleepers(1));
            stop.request_stop();
        }
        const ExecutionRun run = future.result();

        EXPECT_EQ(run.status, ExecutionRunStatus::Cancelled);
        ASSERT_TRUE(run.nodeResults.contains(kit.id("T")));
        const NodeExecutionRecord& trigger = run.nodeResults[kit.id("T")];
        EXPECT_EQ(trigger.inputPayload, request);
        EXPECT_TRUE(trigger.status.is(c.triggerStatus)) << nodeStatusWord(trigger.status).toStdString();
        EXPECT_TRUE(trigger.endTime);
        EXPECT_FALSE(trigger.error);
        EXPECT_FALSE(run.nodeResults.contains(kit.id("A")));
    }
}

TEST(WorkflowEngineConcurrency, PacedRunsWaitOnTheClock)
{
    FlowKit kit;
    kit.add("T", "test.trigger");
    kit.add("A", "test.step");
    kit.connect("T", "A");
    ExecutionRun run;
    {
        ClockDriver driver(kit.clock);
        run = kit.run(QStringLiteral("T"), {}, true);
    }
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("T")), "running success");
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("A")), "incoming running success");
    EXPECT_EQ(run.nodeResults[kit.id("T")].durationMs(), 150) << "a quick node still shows running for 0.15 s";
    EXPECT_GE(run.nodeResults[kit.id("A")].startTime.msecsTo(*run.nodeResults[kit.id("A")].endTime), 650)
        << "0.5 s incoming, then 0.15 s running";
}

TEST(WorkflowEngineConcurrency, LoopsSubflowsAndABreakpointFinishOnOnePoolThread)
{
    FlowKit kit(1);
    BreakpointTable table;
    kit.executors.registerExecutor("action.breakpoint", std::make_shared<BreakpointExecutor>(table));

    // A child flow whose two middle nodes run side by side.
    FlowKit childKit;
    childKit.add("CT", "test.trigger");
    childKit.add("X1", "test.step");
    childKit.add("X2", "test.step");
    childKit.add("Join", "test.step");
    childKit.connect("CT", "X1");
    childKit.connect("CT", "X2");
    childKit.connect("X1", "Join");
    childKit.connect("X2", "Join");
    const WorkflowSnapshot child = childKit.flow->snapshot();
    const QUuid childTrigger = childKit.id("CT");
    std::atomic<int> childRuns { 0 };
    kit.setExecutor("test.child", [&](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
        WorkflowEngine engine(WorkflowEngine::Dependencies { .pool = kit.pool, .loopBreaker = kit.breaker,
                                                             .types = childKit.types, .executors = kit.executors,
                                                             .clock = kit.clock });
        const ExecutionRun run = engine.run({ .flow = &child, .triggerNodeID = childTrigger, .payload = input,
                                              .callStack = context.callStack(),
                                              .invocationBudget = context.invocationBudget() });
        ++childRuns;
        return NodeOutput::payload(Payload({ { "child", PayloadValue::string(runStatusWord(run.status)) },
                                             { "childNodes", PayloadValue::number(run.nodeResults.size()) } }));
    });

    kit.add("T", "test.trigger");
    kit.add("F", "test.items", config({ { "count", 2 } }));
    kit.add("Child", "test.child");
    kit.add("Side", "test.step");
    kit.add("BP", "action.breakpoint");
    kit.add("End", "test.step");
    kit.connect("T", "F");
    kit.connect("F", "Child", "outlet_loop");
    kit.connect("F", "Side", "outlet_loop");
    kit.connect("F", "BP", "outlet_done");
    kit.connect("BP", "End");

    ExecutionRun run;
    {
        ClockDriver driver(kit.clock);
        std::thread resumer([&] {
            if (BreakpointTableTestPeer::waitForWaiters(table, 1, 30s))
                table.resume(kit.id("BP"));
        });
        run = kit.run(QStringLiteral("T"), {}, true); // paced: someone watches, so the breakpoint waits
        resumer.join();
    }
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(childRuns.load(), 2);
    const Payload childOutput = *run.nodeResults[kit.id("Child")].outputPayload;
    EXPECT_EQ(childOutput.data.value("child"), PayloadValue::string("completed"));
    EXPECT_EQ(childOutput.data.value("childNodes"), PayloadValue::number(4));
    EXPECT_TRUE(run.nodeResults.contains(kit.id("End")));
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("BP")), "incoming running success");
}

TEST(WorkflowEngineConcurrency, BreakpointsPassInRunsNobodyWatches)
{
    FlowKit kit;
    BreakpointTable table;
    kit.executors.registerExecutor("action.breakpoint", std::make_shared<BreakpointExecutor>(table));
    QList<LogLine> lines;
    std::mutex linesMutex;
    kit.logHandler = [&](const LogLine& line) {
        std::lock_guard lock(linesMutex);
        lines.append(line);
    };
    kit.add("T", "test.trigger");
    kit.add("BP", "action.breakpoint");
    kit.add("End", "test.step");
    kit.connect("T", "BP");
    kit.connect("BP", "End");
    const ExecutionRun run = kit.run(QStringLiteral("T"), Payload({ { "seed", PayloadValue::string("s") } }));
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(run.nodeResults[kit.id("End")].inputPayload->data.value("seed"), PayloadValue::string("s"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].text.startsWith("Breakpoint passed"));
}

TEST(WorkflowEngineConcurrency, AStoppedRunWakesItsBreakpointAtOnce)
{
    FlowKit kit;
    BreakpointTable table;
    kit.executors.registerExecutor("action.breakpoint", std::make_shared<BreakpointExecutor>(table));
    kit.add("T", "test.trigger");
    kit.add("BP", "action.breakpoint");
    kit.add("End", "test.step");
    kit.connect("T", "BP");
    kit.connect("BP", "End");
    WorkflowEngine engine = kit.makeEngine();
    ExecutionRun run;
    {
        ClockDriver driver(kit.clock);
        std::thread runner([&] { run = kit.run(engine, QStringLiteral("T"), {}, true); });
        ASSERT_TRUE(BreakpointTableTestPeer::waitForWaiters(table, 1, 30s));
        engine.cancel();
        runner.join();
    }
    EXPECT_EQ(run.status, ExecutionRunStatus::Cancelled);
    EXPECT_FALSE(run.nodeResults.contains(kit.id("End")));
    EXPECT_EQ(table.waiterCount(), 0);
}

TEST(WorkflowEngineConcurrency, SubflowGuardsHoldUnderConcurrency)
{
    // A stand-in for the sub-flow node's guards, on the real budget and stack.
    FlowKit kit(8);
    kit.setExecutor("test.spend", [](const WorkflowNodeData&, const Payload&, ExecutionContext& context) -> NodeOutput {
        if (!context.invocationBudget()->tryConsume())
            throw std::runtime_error(RunFerrowispError::invocationBudgetExceeded().errorDescription().toStdString());
        return NodeOutput::payload({});
    });
    kit.add("T", "test.trigger");
    for (int i = 0; i < 70; ++i) {
        kit.add(QStringLiteral("C%1").arg(i), "test.spend");
        kit.connect("T", QStringLiteral("C%1").arg(i));
    }
    const ExecutionRun run = kit.run(QStringLiteral("T"));
    int refused = 0;
    for (const NodeExecutionRecord& record : run.nodeResults) {
        if (record.status.is(S::Kind::failed)) {
            ++refused;
            EXPECT_EQ(record.error, "Run Ferrowisp ran too many child flows in a single execution.");
        }
    }
    EXPECT_EQ(refused, 6) << "the 65th child and every later one is refused";
    EXPECT_EQ(run.status, ExecutionRunStatus::Failed);
}

TEST(WorkflowEngineConcurrency, NestedRunsStopAtTheDepthLimit)
{
    // Every flow of the chain calls the next one by running it as a child.
    FlowKit kit(2);
    QList<WorkflowSnapshot> chain;
    QList<QUuid> triggers;
    kit.setExecutor("test.call", [&](const WorkflowNodeData& node, const Payload&, ExecutionContext& context) -> NodeOutput {
        const int target = int(configNumber(node, "target"));
        if (context.callStack().contains(chain[target].id))
            throw std::runtime_error(RunFerrowispError::cycleDetected({}).errorDescription().toStdString());
        if (context.callStack().depth() >= SubflowCallStack::depthLimit)
            throw std::runtime_error(RunFerrowispError::depthExceeded(SubflowCallStack::depthLimit).errorDescription().toStdString());
        WorkflowEngine engine = kit.makeEngine();
        const ExecutionRun run = engine.run({ .flow = &chain.at(target), .triggerNodeID = triggers.at(target),
                                              .callStack = context.callStack(),
                                              .invocationBudget = context.invocationBudget() });
        // A refusal deep down travels up as each level's "failure".
        QString failure;
        for (const NodeExecutionRecord& record : run.nodeResults) {
            if (record.error)
                failure = *record.error;
            else if (record.outputPayload && !record.outputPayload->data.value("failure").text().isEmpty())
                failure = record.outputPayload->data.value("failure").text();
        }
        return NodeOutput::payload(Payload({ { "depth", PayloadValue::number(context.callStack().depth()) },
                                             { "failure", PayloadValue::string(failure) } }));
    });
    for (int i = 0; i < 5; ++i) {
        FlowKit level;
        level.add("T", "test.trigger");
        level.add("Call", "test.call", config({ { "target", std::min(i + 1, 4) } }));
        level.connect("T", "Call");
        chain.append(level.flow->snapshot());
        triggers.append(level.id("T"));
    }
    WorkflowEngine engine = kit.makeEngine();
    const ExecutionRun run = engine.run({ .flow = &chain.at(0), .triggerNodeID = triggers.at(0) });
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    const Payload output = *run.nodeResults[chain[0].nodes.firstKey() == triggers[0] ? chain[0].nodes.lastKey()
                                                                                      : chain[0].nodes.firstKey()]
                                .outputPayload;
    EXPECT_EQ(output.data.value("depth"), PayloadValue::number(1));
    // Flows 0 to 3 ran nested; the call inside the fourth was refused.
    EXPECT_EQ(output.data.value("failure").text(), "Run Ferrowisp nesting is too deep (limit 4).");
}

} // namespace
