#include "support/enginetestkit.h"

#include <gtest/gtest.h>

namespace {

using S = NodeExecutionStatus;

double number(const Payload& payload, const QString& key)
{
    return payload.data.value(key).doubleValue().value_or(-1);
}

TEST(ForEachLoop, RunsTheBodyOncePerItem)
{
    struct Case {
        const char* name;
        int count;
        const char* onError;
        int failAt;
        int results;
        QString bodyKinds;
        ExecutionRunStatus status;
        bool bodyRecords;
    };
    const Case cases[] = {
        { "no items", 0, nullptr, -1, 0, "skipped", ExecutionRunStatus::Completed, false },
        { "one item", 1, nullptr, -1, 1, "running success", ExecutionRunStatus::Completed, true },
        { "three items", 3, nullptr, -1, 3,
          "running success idle running success idle running success", ExecutionRunStatus::Completed, true },
        { "a failure stops the loop", 5, "stop", 1, 1, "running success idle running failed", ExecutionRunStatus::Failed, true },
        { "a failure with continue goes on", 5, "continue", 1, 4,
          "running success idle running failed idle running success idle running success idle running success",
          ExecutionRunStatus::Completed, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowKit kit;
        kit.add("T", "test.trigger");
        AnyCodable::Map loopConfig = config({ { "count", c.count } });
        if (c.onError)
            loopConfig.insert("onError", QString::fromLatin1(c.onError));
        kit.add("F", "test.items", loopConfig);
        kit.add("B1", "test.failat", config({ { "failAt", c.failAt } }));
        kit.add("B2", "test.step");
        kit.add("After", "test.step");
        kit.connect("T", "F");
        kit.connect("F", "B1", "outlet_loop");
        kit.connect("B1", "B2");
        kit.connect("F", "After", "outlet_done");
        const ExecutionRun run = kit.run(QStringLiteral("T"), Payload({ { "seed", PayloadValue::string("s") } }));

        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.nodeResults.value(kit.id("F")).annotation, QStringLiteral("%1 items").arg(c.count));
        EXPECT_EQ(kit.recorder.kindsOf(kit.id("B1")), c.bodyKinds);
        EXPECT_EQ(run.nodeResults.contains(kit.id("B1")), c.bodyRecords);
        if (c.failAt >= 0) {
            EXPECT_TRUE(run.nodeResults.value(kit.id("B1")).status.is(S::Kind::failed)) << "a failure is not hidden";
        }

        const Payload after = *run.nodeResults.value(kit.id("After")).inputPayload;
        EXPECT_EQ(number(after, "_forEach_count"), c.count);
        EXPECT_EQ(after.data.value("seed"), PayloadValue::string("s"));
        const PayloadList results = after.data.value("_forEach_results").arrayData();
        ASSERT_EQ(results.size(), c.results);
        for (const PayloadValue& result : results) {
            EXPECT_EQ(result.jsonData().value("B2"), PayloadValue::string("ran")) << "each result is the exit node's output";
            EXPECT_EQ(result.jsonData().value("seed"), PayloadValue::string("s"));
        }
        if (c.count == 3) {
            EXPECT_EQ(number(results[2].jsonData(), "_forEach_index"), 2);
            EXPECT_EQ(number(results[2].jsonData(), "item"), 2);
            EXPECT_EQ(number(*run.nodeResults[kit.id("B2")].inputPayload, "_forEach_index"), 2) << "the last execution's record";
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(kit.flow->node(kit.id("F"))->executionAnnotation().has_value()) << "the card is cleared at the end";
    }
}

TEST(ForEachLoop, ResultsComeFromTheIterationThatRan)
{
    // The body branches: even items go to Even, odd ones to Odd; each
    // iteration yields the output of the sink that ran in it.
    FlowKit kit;
    kit.setExecutor("test.parity", [](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
        const bool even = int(input.data.value("item").doubleValue().value_or(0)) % 2 == 0;
        return NodeOutput::branch(even ? "yes" : "no", {});
    });
    kit.add("T", "test.trigger");
    kit.add("F", "test.items", config({ { "count", 3 } }));
    kit.add("Q", "test.parity");
    kit.add("Even", "test.step");
    kit.add("Odd", "test.step");
    kit.add("After", "test.step");
    kit.connect("T", "F");
    kit.connect("F", "Q", "outlet_loop");
    kit.connect("Q", "Even", "outlet_yes");
    kit.connect("Q", "Odd", "outlet_no");
    kit.connect("F", "After", "outlet_done");
    const ExecutionRun run = kit.run(QStringLiteral("T"));
    const PayloadList results = run.nodeResults[kit.id("After")].inputPayload->data.value("_forEach_results").arrayData();
    ASSERT_EQ(results.size(), 3);
    const QString expected[] = { "Even", "Odd", "Even" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(results[i].jsonData().value("last"), PayloadValue::string(expected[i])) << i;
    EXPECT_FALSE(run.nodeResults[kit.id("Q")].error.has_value());
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("Odd")), "idle running success idle") << "the runner reports no skips";
}

TEST(ForEachLoop, ScalarOutletFiresAfterTheLoop)
{
    FlowKit kit;
    kit.add("T", "test.trigger");
    kit.add("S", "test.scalar", config({ { "count", 3 } }));
    kit.add("File", "test.step");
    kit.add("Sum", "test.step");
    kit.connect("T", "S");
    kit.connect("S", "File", "outlet_file");
    kit.connect("S", "Sum", "outlet_summary");
    const ExecutionRun run = kit.run(QStringLiteral("T"));
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(run.nodeResults[kit.id("S")].annotation, "3 items");
    EXPECT_EQ(number(*run.nodeResults[kit.id("File")].inputPayload, "file"), 2);
    const Payload sum = *run.nodeResults[kit.id("Sum")].inputPayload;
    EXPECT_EQ(sum.data.value("summary"), PayloadValue::boolean(true));
    EXPECT_FALSE(sum.data.contains("_forEach_results"));
    EXPECT_FALSE(sum.data.contains("file"));
}

TEST(WhileLoop, RepeatsUntilItsConditionOrLimit)
{
    struct Case {
        const char* name;
        int max;
        int doneAt;     // -1: never
        bool seedDone;
        int failAt;     // -1: never
        QString annotation;
        double finalN;  // -1: absent
        bool exceeded;
        ExecutionRunStatus status;
    };
    const Case cases[] = {
        { "a seed that meets the condition", 20, -1, true, -1, "0 iterations", -1, false, ExecutionRunStatus::Completed },
        { "a limit of 0", 0, -1, false, -1, "0 iterations", -1, true, ExecutionRunStatus::Completed },
        { "done on the third pass", 20, 3, false, -1, "3 iterations", 3, false, ExecutionRunStatus::Completed },
        { "never done", 20, -1, false, -1, "20 iterations", 20, true, ExecutionRunStatus::Completed },
        { "a limit of 1", 1, -1, false, -1, "1 iteration", 1, true, ExecutionRunStatus::Completed },
        { "a failure ends the loop", 20, -1, false, 2, "2 iterations", 1, false, ExecutionRunStatus::Failed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowKit kit;
        kit.setExecutor("test.failn", [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) -> NodeOutput {
            if (input.data.value("n").doubleValue() == configNumber(node, "failAt", -1))
                throw ExecutionError::scriptFailed(4, QStringLiteral("n failed"));
            return NodeOutput::payload({});
        });
        kit.add("T", "test.trigger");
        kit.add("W", "test.while", config({ { "max", c.max } }));
        kit.add("C", "test.count", config({ { "doneAt", c.doneAt } }));
        kit.add("X", "test.failn", config({ { "failAt", c.failAt } }));
        kit.add("After", "test.step");
        kit.connect("T", "W");
        kit.connect("W", "C", "outlet_loop");
        kit.connect("C", "X");
        kit.connect("W", "After", "outlet_done");
        Payload seed;
        if (c.seedDone)
            seed.data.insert("done", PayloadValue::boolean(true));
        const ExecutionRun run = kit.run(QStringLiteral("T"), seed);

        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.nodeResults.value(kit.id("W")).annotation, c.annotation);
        const Payload after = *run.nodeResults.value(kit.id("After")).inputPayload;
        EXPECT_EQ(number(after, "n"), c.finalN);
        EXPECT_EQ(after.data.contains("_while_exceeded"), c.exceeded);
        if (c.exceeded) {
            EXPECT_EQ(after.data.value("_while_exceeded"), PayloadValue::boolean(true));
        }
        if (c.seedDone) {
            EXPECT_EQ(kit.recorder.kindsOf(kit.id("C")), "") << "no body node is run or reported";
        }
    }
}

} // namespace
