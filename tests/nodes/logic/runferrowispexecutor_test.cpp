#include "nodes/logic/runferrowispexecutor.h"

#include "engine/runferrowisperror.h"
#include "model/workflowagenttool.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "support/temporarydatabase.h"
#include "subflowkit.h"
#include "support/payloadobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <thread>

namespace {

using PV = PayloadValue;

QMap<QString, Payload> outletsOf(const NodeOutput& output)
{
    const auto* routed = output.as<NodeOutput::Routed>();
    return routed ? routed->outlets : QMap<QString, Payload>();
}

Payload doneOf(const NodeOutput& output)
{
    return outletsOf(output).value("outlet_done");
}

// trigger → answer: a flow whose result is `value`.
FlowBuilder answering(const QString& name, const QString& value)
{
    FlowBuilder f(name);
    f.node("T", "test.trigger").node("Answer", "test.answer", {{"value", value}}).edge("T", "Answer");
    return f;
}

TEST(RunFerrowisp, PlanningRefusalsUnderContinue)
{
    SubflowKit kit;
    const FlowBuilder a = answering("A", "a");
    FlowBuilder noTrigger("Loose");
    noTrigger.node("Only", "test.echo");
    kit.save(a);
    kit.save(noTrigger);
    const QUuid gone = QUuid::createUuid();

    // Called from within A: A itself is a loop.
    const WorkflowNodeData node = SubflowKit::subflowNode(runSpec(
        {{gone, "gone"}, {a.flow.id, "self"}, {noTrigger.flow.id, "loose"}}, "passUpstream", "continue"));
    const Payload input({{"k", PV::string("v")}});
    const NodeOutput output = kit.execute(node, input, {a.flow.id});
    const Payload done = doneOf(output);
    const PV failed = PV::string("failed");
    EXPECT_EQ(done.data.value("gone"),
              obj({{"status", failed}, {"error", PV::string("Run Ferrowisp target flow not found: " + uuidText(gone) + ".")}}));
    EXPECT_EQ(done.data.value("self"),
              obj({{"status", failed}, {"error", PV::string("Run Ferrowisp would create a loop: A \u2192 A.")}}));
    EXPECT_EQ(done.data.value("loose"),
              obj({{"status", failed}, {"error", PV::string("Run Ferrowisp target \u201CLoose\u201D has no trigger to start from.")}}));
    EXPECT_EQ(done.data.value("ranFlows"),
              PV::array({obj({{"namespace", PV::string("gone")}, {"name", PV::string("gone")}, {"status", failed}}),
                         obj({{"namespace", PV::string("self")}, {"name", PV::string("A")}, {"status", failed}}),
                         obj({{"namespace", PV::string("loose")}, {"name", PV::string("Loose")}, {"status", failed}})}));
    EXPECT_FALSE(done.data.contains("warning"));
    EXPECT_EQ(outletsOf(output).value("outlet_passthrough"), input);
    EXPECT_TRUE(kit.store.runs().isEmpty());

    // No calls at all: refused before the flows are read.
    const int calls = kit.providerCalls;
    try {
        kit.execute(SubflowKit::subflowNode({}), input);
        FAIL() << "no targets must throw";
    } catch (const RunFerrowispError& error) {
        EXPECT_EQ(error, RunFerrowispError::noTargets());
    }
    EXPECT_EQ(kit.providerCalls, calls);
}

TEST(RunFerrowisp, DepthAndCycleChains)
{
    SubflowKit kit;
    FlowBuilder a = answering("A", "a"), b = answering("B", "b"), c = answering("C", "c"), d = answering("D", "d"),
                e = answering("E", "e");
    for (const FlowBuilder* f : {&a, &b, &c, &d, &e})
        kit.save(*f);
    const PV failed = PV::string("failed");

    // In D, fourth of the chain A → B → C → D: a flow on the chain is a loop,
    // any other too deep.
    const NodeOutput inD = kit.execute(SubflowKit::subflowNode(runSpec({{b.flow.id, "b"}, {e.flow.id, "e"}}, "empty", "continue")),
                                       {}, {a.flow.id, b.flow.id, c.flow.id, d.flow.id});
    EXPECT_EQ(doneOf(inD).data.value("b"),
              obj({{"status", failed}, {"error", PV::string("Run Ferrowisp would create a loop: A \u2192 B \u2192 C \u2192 D \u2192 B.")}}));
    EXPECT_EQ(doneOf(inD).data.value("e"),
              obj({{"status", failed}, {"error", PV::string("Run Ferrowisp nesting is too deep (limit 4).")}}));

    // C may still call D, which runs.
    const NodeOutput inC = kit.execute(SubflowKit::subflowNode(runSpec({{d.flow.id, "d"}}, "empty")), {},
                                       {a.flow.id, b.flow.id, c.flow.id});
    EXPECT_EQ(doneOf(inC), Payload({{"result", PV::string("d")}, {"from", PV::string("Answer")}}));

    // Under stop the first refusal fails the node with the error itself.
    try {
        kit.execute(SubflowKit::subflowNode(runSpec({{e.flow.id, "e"}, {b.flow.id, "b"}})), {},
                    {a.flow.id, b.flow.id, c.flow.id, d.flow.id});
        FAIL() << "the stop policy must throw";
    } catch (const RunFerrowispError& error) {
        EXPECT_EQ(error, RunFerrowispError::depthExceeded(4));
    }
}

TEST(RunFerrowisp, NestedRunsShareOneBudgetAndThe65thChildIsRefused)
{
    SubflowKit kit;
    const FlowBuilder leaf = answering("Leaf", "leaf");
    kit.save(leaf);
    auto budget = InvocationBudget::make();
    for (int i = 0; i < 63; ++i)
        ASSERT_TRUE(budget->tryConsume());
    const NodeOutput output = kit.execute(
        SubflowKit::subflowNode(runSpec({{leaf.flow.id, "first"}, {leaf.flow.id, "second"}}, "empty", "continue")), {},
        {}, budget);
    EXPECT_EQ(doneOf(output).data.value("first").jsonData().value("status"), PV::string("completed"));
    EXPECT_EQ(doneOf(output).data.value("second"),
              obj({{"status", PV::string("failed")},
                   {"error", PV::string("Run Ferrowisp ran too many child flows in a single execution.")}}));
    EXPECT_EQ(budget->used(), 64);

    // A real nested run: Top calls Middle, which calls Leaf twice, and Leaf.
    FlowBuilder middle("Middle");
    middle.node("T", "test.trigger")
        .node("Run", "action.run_ferrowisp", runSpec({{leaf.flow.id, "one"}, {leaf.flow.id, "two"}}, "empty"))
        .edge("T", "Run");
    kit.save(middle);
    FlowBuilder top("Top");
    top.node("T", "test.trigger")
        .node("Run", "action.run_ferrowisp", runSpec({{middle.flow.id, "m"}, {leaf.flow.id, "l"}}, "empty"))
        .edge("T", "Run");
    const ExecutionRun run = kit.run(top, "T");
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    const PV slot = run.nodeResults.value(top.id("Run")).outputPayload->data.value("m");
    EXPECT_EQ(slot.jsonData().value("status"), PV::string("completed"));
    EXPECT_EQ(run.nodeResults.value(top.id("Run")).outputPayload->data.value("l"),
              obj({{"result", PV::string("leaf")}, {"status", PV::string("completed")}}));
    EXPECT_EQ(kit.store.runs().size(), 1 + 4);   // the one above; Middle, its two Leafs and Top's Leaf
}

TEST(RunFerrowisp, ChildInputsByMode)
{
    SubflowKit kit;
    FlowBuilder echo("Echo");
    echo.node("T", "test.trigger").node("Echo", "test.echo").edge("T", "Echo");
    FlowBuilder tool("Tool");
    tool.node("In", "trigger.input", {{"inputType", "json"}}).node("Echo", "test.echo").edge("In", "Echo", "outlet_output");
    kit.save(echo);
    kit.save(tool);
    const Payload input({{"path", PV::string("/a")}, {"_internal", PV::number(1)}, {"blob", PV::blobRef("/b", 9)}});

    const Payload upstream = doneOf(kit.execute(SubflowKit::subflowNode(runSpec({{echo.flow.id, "e"}})), input));
    EXPECT_EQ(upstream, input.merging(Payload({{"name", PV::string("")},
                                               {"warning", PV::string("Used Echo's trigger defaults for name \u2014 the calling flow didn't supply it.")}})));
    const Payload bothMissing = doneOf(kit.execute(SubflowKit::subflowNode(runSpec({{echo.flow.id, "e"}})), {}));
    EXPECT_EQ(bothMissing.data.value("warning"),
              PV::string("Used Echo's trigger defaults for path, name \u2014 the calling flow didn't supply them."));

    EXPECT_EQ(doneOf(kit.execute(SubflowKit::subflowNode(runSpec({{echo.flow.id, "e"}}, "empty")), input)), Payload());

    // As an assistant calling the flow as a tool with the same arguments.
    const Payload contractInput({{"data", obj({{"n", PV::number(2)}})}, {"blob", PV::blobRef("/b", 9)}});
    WorkflowAgentTool::Arguments arguments{{"data", JsonValue::Object{{"n", 2.0}}},
                                           {"blob", QStringLiteral("…[spilled blob — use get_run]")}};
    EXPECT_EQ(doneOf(kit.execute(SubflowKit::subflowNode(runSpec({{tool.flow.id, "t"}}, "contract")), contractInput)),
              WorkflowAgentTool::payload(arguments, tool.flow, kit.types));
}

TEST(RunFerrowisp, ChildrenRunInParallelOnAPoolOfOneThread)
{
    SubflowKit kit(1);
    FlowBuilder slow("Slow"), fast("Fast");
    slow.node("T", "test.trigger").node("Wait", "test.gate", {{"gate", "slow"}}).node("A", "test.answer", {{"value", "s"}})
        .edge("T", "Wait").edge("Wait", "A");
    fast.node("T", "test.trigger").node("Wait", "test.gate", {{"gate", "fast"}}).edge("T", "Wait");
    kit.save(slow);
    kit.save(fast);
    FlowBuilder parent("Parent");
    parent.node("T", "test.trigger")
        .node("Run", "action.run_ferrowisp", runSpec({{slow.flow.id, "slow"}, {fast.flow.id, "fast"}}, "empty"))
        .edge("T", "Run");

    WorkflowEngine engine = kit.makeEngine();
    QFuture<ExecutionRun> future = engine.start({.flow = &parent.flow, .triggerNodeID = parent.id("T")});
    // Both children wait at their gates at the same time, though the pool
    // has one thread and the parent node holds it.
    ASSERT_TRUE(kit.gates.waitForArrivals(2));
    kit.gates.open("fast");
    kit.gates.open("slow");
    const ExecutionRun run = future.result();
    const Payload done = run.nodeResults.value(parent.id("Run")).outputPayload.value();
    EXPECT_EQ(done.data.value("slow"), obj({{"result", PV::string("s")}, {"status", PV::string("completed")}}));
    EXPECT_EQ(done.data.value("fast"), obj({{"result", PV::null()}, {"status", PV::string("completed")}}));
    EXPECT_EQ(done.data.value("ranFlows").arrayData().size(), 2);
}

TEST(RunFerrowisp, CancellationReachesChildrenAtOnce)
{
    SubflowKit kit;
    FlowBuilder waiting("Waiting");
    waiting.node("T", "test.trigger").node("Wait", "test.gate", {{"gate", "never"}}).edge("T", "Wait");
    kit.save(waiting);
    const Payload input({{"x", PV::number(1)}});
    for (const int calls : {1, 2}) {
        SCOPED_TRACE(calls);
        QList<Call> targets{{waiting.flow.id, "w"}};
        if (calls == 2)
            targets.append({waiting.flow.id, "w2"});
        LiveExecutionContext context = kit.makeContext({}, InvocationBudget::make());
        std::optional<NodeOutput> output;
        std::thread caller([&] { output = kit.executor().execute(SubflowKit::subflowNode(runSpec(targets, "empty")), input, context); });
        ASSERT_TRUE(kit.gates.waitForArrivals(calls == 1 ? 1 : 3));
        context.cancel();
        caller.join();
        ASSERT_TRUE(output);
        const Payload done = doneOf(*output);
        EXPECT_EQ(done.data.value("warning"), PV::string(RunFerrowispExecutor::cancellationWarning()));
        if (calls == 1) {
            // The single-target form needs a completed child: this one is listed.
            EXPECT_EQ(done.data.value("w").jsonData().value("status"), PV::string("cancelled"));
        } else {
            EXPECT_EQ(done.data.value("w2").jsonData().value("status"), PV::string("cancelled"));
        }
        EXPECT_EQ(outletsOf(*output).value("outlet_passthrough"), input);
    }

    // Cancelled before planning: nothing runs, no warning.
    LiveExecutionContext context = kit.makeContext({}, InvocationBudget::make());
    context.cancel();
    const int saved = int(kit.store.runs().size());
    const NodeOutput output = kit.executor().execute(
        SubflowKit::subflowNode(runSpec({{waiting.flow.id, "w"}, {QUuid::createUuid(), "gone"}})), input, context);
    const Payload done = doneOf(output);
    EXPECT_EQ(done.data.value("w"), obj({{"status", PV::string("cancelled")}}));
    EXPECT_EQ(done.data.value("gone"), obj({{"status", PV::string("cancelled")}}));
    EXPECT_EQ(done.data.value("ranFlows").arrayData().at(1),
              obj({{"namespace", PV::string("gone")}, {"name", PV::string("gone")}, {"status", PV::string("cancelled")}}));
    EXPECT_FALSE(done.data.contains("warning"));
    EXPECT_EQ(kit.store.runs().size(), saved);
}

TEST(RunFerrowisp, LargeValuesAreSpilledPerExecution)
{
    SubflowKit kit;
    FlowBuilder big("Big"), exact("Exact");
    big.node("T", "test.trigger").node("Make", "test.sized", {{"size", 100000}}).edge("T", "Make");
    exact.node("T", "test.trigger").node("Make", "test.sized", {{"size", 65536}}).edge("T", "Make");
    kit.save(big);
    kit.save(exact);
    const WorkflowNodeData node = SubflowKit::subflowNode(runSpec({{big.flow.id, "big"}, {exact.flow.id, "exact"}}));

    const Payload first = doneOf(kit.execute(node, Payload({{"letter", PV::string("x")}})));
    const PV result = first.data.value("big").jsonData().value("result");
    ASSERT_EQ(result.type(), PV::Type::BlobRef);
    EXPECT_EQ(QFileInfo(result.blobRefData().path).fileName(), "run-ferrowisp-big.blob");
    EXPECT_EQ(result.blobRefData().byteCount, 100000);
    // Exactly 64 KiB of JSON stays inline.
    EXPECT_EQ(first.data.value("exact").jsonData().value("result").type(), PV::Type::String);

    // One target: its end payload, with every large value in a file.
    const Payload single = doneOf(kit.execute(SubflowKit::subflowNode(runSpec({{big.flow.id, "big"}})),
                                              Payload({{"letter", PV::string("y")}})));
    const PV body = single.data.value("body");
    ASSERT_EQ(body.type(), PV::Type::BlobRef);
    EXPECT_EQ(QFileInfo(body.blobRefData().path).fileName(), "run-ferrowisp-big.body.blob");
    EXPECT_EQ(single.data.value("path").type(), PV::Type::File);   // files stay, however long

    // The later execution wrote into a folder of its own: the earlier
    // record's file still holds the earlier value.
    EXPECT_NE(QFileInfo(body.blobRefData().path).path(), QFileInfo(result.blobRefData().path).path());
    QFile earlier(result.blobRefData().path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const auto value = PayloadValue::fromJson(QJsonDocument::fromJson("[" + earlier.readAll() + "]").array().at(0));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->encodedJson()->size(), 100000);
    EXPECT_TRUE(value->text().startsWith(u'x'));
}

TEST(RunFerrowisp, FailurePolicies)
{
    SubflowKit kit;
    FlowBuilder good = answering("Good", "ok"), broken("Broken");
    broken.node("T", "test.trigger").node("Fail", "test.fail").edge("T", "Fail");
    kit.save(good);
    kit.save(broken);
    const QUuid gone = QUuid::createUuid();

    struct Case {
        const char* label;
        AnyCodable onError;
        bool fails;
    };
    const Case cases[] = {{"continue", "continue", false}, {"stop", "stop", true}, {"absent", AnyCodable(), true},
                          {"a number", 7, true}, {"other text", "Continue", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FlowBuilder parent("Parent");
        parent.node("T", "test.trigger")
            .node("Run", "action.run_ferrowisp", runSpec({{good.flow.id, "good"}, {gone, "gone"}}, "empty", c.onError))
            .node("After", "test.echo")
            .edge("T", "Run")
            .edge("Run", "After", "outlet_done");
        const int saved = int(kit.store.runs().size());
        const ExecutionRun run = kit.run(parent, "T");
        const NodeExecutionRecord record = run.nodeResults.value(parent.id("Run"));
        // The good child ran (and was stored) either way.
        EXPECT_EQ(kit.store.runs().size(), saved + 1);
        if (c.fails) {
            EXPECT_EQ(record.status.kind(), NodeExecutionStatus::Kind::failed);
            EXPECT_EQ(record.error, "targetMissing(\"" + uuidText(gone) + "\")");
            continue;
        }
        EXPECT_EQ(record.status.kind(), NodeExecutionStatus::Kind::success);
        const Payload done = run.nodeResults.value(parent.id("After")).inputPayload.value();
        EXPECT_EQ(done.data.value("good"), obj({{"result", PV::string("ok")}, {"status", PV::string("completed")}}));
        EXPECT_EQ(done.data.value("gone").jsonData().value("status"), PV::string("failed"));
    }

    // A child run that fails is no error of the node, under either policy.
    for (const char* policy : {"stop", "continue"}) {
        const NodeOutput output = kit.execute(SubflowKit::subflowNode(runSpec({{broken.flow.id, "broken"}}, "empty", policy)), {});
        EXPECT_EQ(doneOf(output).data.value("broken"), obj({{"result", PV::null()}, {"status", PV::string("failed")}}));
        EXPECT_EQ(doneOf(output).data.value("ranFlows").arrayData().size(), 1);
    }
}

TEST(RunFerrowisp, ChildRunsAreStoredInTheRealDatabase)
{
    TemporaryDatabase database;
    QTemporaryDir blobs, spills;
    ExecutionStore runs(database.manager(), blobs.path(), spills.path());
    WorkflowStore flows(database.manager());
    SubflowKit kit;
    RunFerrowispExecutor::Setup setup = kit.setup();
    setup.flowLookup = [&flows](const QList<QUuid>& ids) { return flows.snapshots(ids).value(); };
    setup.runStore = runs;
    setup.spillDirectory = spills.path();
    kit.useExecutor(setup);
    int finished = 0;
    QList<QUuid> announced;
    QObject observer;
    kit.notifications.addObserver(Notifications::workflowRunFinished, &observer, [&](const Notification& n) {
        ++finished;
        announced << n.userInfo.value("workflowID").toUuid();
    });

    FlowBuilder child("Child");
    child.node("T", "test.trigger").node("Make", "test.sized", {{"size", 70000}}).edge("T", "Make");
    FlowBuilder parent("Parent");
    parent.node("T", "test.trigger")
        .node("Run", "action.run_ferrowisp", runSpec({{child.flow.id, "c1"}, {child.flow.id, "c2"}}, "empty"))
        .edge("T", "Run");
    ASSERT_TRUE(flows.save(child.flow).has_value());
    ASSERT_TRUE(flows.save(parent.flow).has_value());

    WorkflowEngine engine(WorkflowEngine::Dependencies{.pool = kit.pool,
                                                       .loopBreaker = kit.breaker,
                                                       .types = kit.types,
                                                       .executors = *kit.executors,
                                                       .clock = kit.clock,
                                                       .saver = &runs});
    const ExecutionRun run = engine.run({.flow = &parent.flow, .triggerNodeID = parent.id("T")});
    ASSERT_EQ(run.status, ExecutionRunStatus::Completed);
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(announced, (QList<QUuid>{child.flow.id, child.flow.id}));

    const auto childRuns = runs.runs(child.flow.id, 10, 0).value();
    ASSERT_EQ(childRuns.size(), 2);
    for (const ExecutionRunSummary& summary : childRuns) {
        const ExecutionRun stored = ExecutionStore::makeRun(summary);
        EXPECT_EQ(stored.status, ExecutionRunStatus::Completed);
        EXPECT_EQ(stored.nodeResults.value(child.id("T")).annotation, QStringLiteral("_runBy:subflow"));
        EXPECT_FALSE(stored.nodeResults.value(child.id("Make")).annotation);
    }

    // The spill folder of the calling run goes with the run.
    const QString spillFolder = QDir(spills.path()).filePath(uuidText(run.id));
    EXPECT_TRUE(QFileInfo(spillFolder).isDir());
    ASSERT_TRUE(runs.deleteRuns(parent.flow.id).has_value());
    EXPECT_FALSE(QFileInfo::exists(spillFolder));
}

} // namespace
