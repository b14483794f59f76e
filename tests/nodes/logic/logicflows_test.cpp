#include "logicflowkit.h"

#include <gtest/gtest.h>


#include <future>

namespace {

AnyCodable::Map ruleConfig(const QString& field, const QString& op, const QString& value)
{
    return { { "rules", AnyCodable::List { AnyCodable::Map { { "field", field }, { "operator", op }, { "value", value } } } } };
}

// Input → Condition (amount > 100) → Yes: Math (10 % off) → Template; No: Template.
void buildDiscountFlow(LogicFlow& kit)
{
    kit.add("In", "trigger.input");
    kit.add("Big", "condition.compare", ruleConfig("amount", "greater_than", "100"));
    kit.add("Discount", "transformer.math",
            { { "expression", "{{amount}} * 0.9" }, { "precision", 2 }, { "outputKey", "due" } });
    kit.add("Bill", "transformer.template", { { "template", "Pay {{due}} for {{item}}" } });
    kit.add("Plain", "transformer.template", { { "template", "Pay {{amount}}" } });
    kit.connect("In", "Big");
    kit.connect("Big", "Discount", "outlet_yes");
    kit.connect("Discount", "Bill");
    kit.connect("Big", "Plain", "outlet_no");
}

TEST(LogicFlows, ConditionMathTemplateThroughTheEngine)
{
    LogicFlow kit;
    buildDiscountFlow(kit);

    const ExecutionRun big = kit.run("In", Payload({ { "amount", PayloadValue::number(150) },
                                                     { "item", PayloadValue::string("lamp") } }));
    EXPECT_EQ(big.status, ExecutionRunStatus::Completed);
    EXPECT_FALSE(kit.ran(big, "Plain"));
    EXPECT_EQ(big.nodeResults.value(kit.ids.value("Big")).annotation, "Yes");
    const Payload bill = kit.outputOf(big, "Bill");
    EXPECT_EQ(bill.data.value("text"), PayloadValue::string("Pay 135.0 for lamp"));
    EXPECT_EQ(bill.data.value("due"), PayloadValue::number(135));
    EXPECT_EQ(bill.data.value("_eval.1"), PayloadValue::string("amount=\"150.0\" > \"100\" \u2192 \u2713"));

    const ExecutionRun small = kit.run("In", Payload({ { "amount", PayloadValue::number(50) } }));
    EXPECT_EQ(small.status, ExecutionRunStatus::Completed);
    EXPECT_FALSE(kit.ran(small, "Discount"));
    EXPECT_FALSE(kit.ran(small, "Bill"));
    EXPECT_EQ(kit.outputOf(small, "Plain").data.value("text"), PayloadValue::string("Pay 50.0"));
}

TEST(LogicFlows, AFailingMathNodeFailsTheRunWithItsText)
{
    LogicFlow direct;
    direct.add("In", "trigger.input");
    direct.add("Math", "transformer.math", { { "expression", "{{amount}} * 2" } });
    direct.connect("In", "Math");
    const ExecutionRun failed = direct.run("In", Payload({ { "amount", PayloadValue::string("abc") } }));
    EXPECT_EQ(failed.status, ExecutionRunStatus::Failed);
    EXPECT_EQ(failed.nodeResults.value(direct.ids.value("Math")).error,
              "scriptFailed(1, \"Math expression is not valid arithmetic: 'abc * 2'. The Math node only accepts "
              "numbers and + - * / % ( ) \u2014 check that the upstream values feeding it are numeric.\")");
}

TEST(LogicFlows, LoopsWithRealExecutors)
{
    // While: count up until counter reads 3.0; then report.
    LogicFlow kit(1);
    kit.add("In", "trigger.input");
    kit.add("Loop", "control.while", { { "conditionField", "counter" }, { "conditionValue", "3.0" } });
    kit.add("Step", "transformer.math", { { "expression", "{{counter}} + 1" }, { "outputKey", "counter" } });
    kit.add("Report", "transformer.template", { { "template", "{{counter}}" } });
    kit.connect("In", "Loop");
    kit.connect("Loop", "Step", "outlet_loop");
    kit.connect("Loop", "Report", "outlet_done");
    const ExecutionRun counted = kit.run("In", Payload({ { "counter", PayloadValue::number(0) } }));
    EXPECT_EQ(counted.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(kit.outputOf(counted, "Report").data.value("text"), PayloadValue::string("3.0"));
    EXPECT_FALSE(kit.outputOf(counted, "Report").data.contains("_while_exceeded"));

    // For-each: one template per element.
    LogicFlow each(1);
    each.add("In", "trigger.input");
    each.add("Each", "transformer.for_each", { { "arrayKey", "names" }, { "itemKey", "name" } });
    each.add("Greet", "transformer.template", { { "template", "Hi {{name}}" } });
    each.add("After", "transformer.template", { { "template", "{{_forEach_count}}" }, { "outputKey", "count" } });
    each.connect("In", "Each");
    each.connect("Each", "Greet", "outlet_loop");
    each.connect("Each", "After", "outlet_done");
    const ExecutionRun greeted = each.run(
        "In", Payload({ { "names", PayloadValue::array({ PayloadValue::string("Ada"), PayloadValue::string("Bo") }) } }));
    EXPECT_EQ(greeted.status, ExecutionRunStatus::Completed);
    const Payload after = each.outputOf(greeted, "After");
    EXPECT_EQ(after.data.value("count"), PayloadValue::string("2.0"));
    const PayloadList results = after.data.value("_forEach_results").arrayData();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[1].jsonData().value("text"), PayloadValue::string("Hi Bo"));
}

TEST(LogicFlows, TimerAroundADelay)
{
    LogicFlow kit;
    kit.add("In", "trigger.input");
    kit.add("Start", "utility.timer", { { "timerName", "wait.step" } });
    kit.add("Wait", "action.delay", { { "seconds", 0.5 } });
    kit.add("Stop", "utility.timer", { { "mode", "stop" }, { "timerName", "wait.step" } });
    kit.connect("In", "Start");
    kit.connect("Start", "Wait");
    kit.connect("Wait", "Stop");
    auto running = std::async(std::launch::async, [&] { return kit.run("In", {}); });
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(kit.clock.advanceToNextDeadline());
    const ExecutionRun run = running.get();
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(kit.outputOf(run, "Stop").data.value("durationMs"), PayloadValue::number(500));
    EXPECT_EQ(kit.outputOf(run, "Stop").data.value("durationFormatted"), PayloadValue::string("500ms"));
}

// A delay waits its time whatever the wall clock shows: set back or forward
// two hours while it waits, a half-second delay still ends after five tenths
// of a second have passed.
TEST(LogicFlows, ADelayWaitsItsTimeWhateverTheWallClockShows)
{
    for (const double step : {-7200.0, 7200.0}) {
        SCOPED_TRACE(step);
        LogicFlow kit;
        kit.add("In", "trigger.input");
        kit.add("Wait", "action.delay", { { "seconds", 0.5 } });
        kit.connect("In", "Wait");
        WorkflowEngine engine = kit.makeEngine();
        auto running = std::async(std::launch::async, [&] { return kit.run(engine, "In", {}); });
        ASSERT_TRUE(kit.clock.waitForSleepers(1));
        kit.clock.stepWallTime(step);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(kit.clock.advanceToNextDeadline());
        EXPECT_NE(running.wait_for(std::chrono::milliseconds(0)), std::future_status::ready) << "ended early";
        ASSERT_TRUE(kit.clock.advanceToNextDeadline());
        if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the delay still waits after its time";
            engine.cancel();
        }
        EXPECT_EQ(running.get().status, ExecutionRunStatus::Completed);
    }
}

// Stopping a run while a delay waits ends it promptly, however long the wait.
TEST(LogicFlows, ADelayStoppedMidWaitEndsTheRunPromptly)
{
    LogicFlow kit;
    kit.add("In", "trigger.input");
    kit.add("Wait", "action.delay", { { "seconds", 3600 } });
    kit.add("After", "transformer.template", { { "template", "late" } });
    kit.connect("In", "Wait");
    kit.connect("Wait", "After");
    WorkflowEngine engine = kit.makeEngine();
    auto running = std::async(std::launch::async, [&] { return kit.run(engine, "In", {}); });
    ASSERT_TRUE(kit.clock.waitForSleepers(1));
    const QDateTime stoppedAt = kit.clock.now();

    // The clock never moves: a run that ends at all has ended without its
    // wait running out. The real-time limit only keeps a broken stop from
    // hanging the test; it says nothing about speed.
    engine.cancel();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the stop did not end the wait";
    EXPECT_EQ(kit.clock.now(), stoppedAt);
    const ExecutionRun run = running.get();
    EXPECT_EQ(run.status, ExecutionRunStatus::Cancelled);
    EXPECT_FALSE(kit.ran(run, "After"));
}

} // namespace
