#include "nodes/logic/loopexecutors.h"

#include "logictestkit.h"

#include <gtest/gtest.h>

namespace {

QList<Payload> itemsOf(const AnyCodable::Map& config, const Payload& input)
{
    LogicRun run;
    ForEachExecutor executor;
    const NodeOutput output = run.run(executor, LogicRun::node("transformer.for_each", config), input);
    const auto* loop = output.as<NodeOutput::ForEach>();
    EXPECT_NE(loop, nullptr);
    return loop ? loop->items : QList<Payload>();
}

TEST(ForEachExecutor, ItemPayloads)
{
    const PayloadValue list = PayloadValue::array({ PayloadValue::string("a"), PayloadValue::number(2),
                                                    PayloadValue::json({}) });
    const Payload input({ { "items", list }, { "item", PayloadValue::string("old") } });
    const QList<Payload> items = itemsOf({}, input);
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        Payload expected = input;
        expected.data.insert("item", list.arrayData()[i]);
        EXPECT_EQ(items[i], expected);
    }

    struct Case {
        const char* name;
        AnyCodable::Map config;
        Payload input;
        int count;
    };
    const Case cases[] = {
        { "absent list", {}, {}, 0 },
        { "null", {}, Payload({ { "items", PayloadValue::null() } }), 0 },
        { "empty list", {}, Payload({ { "items", PayloadValue::array({}) } }), 0 },
        { "a single string is one item, never parsed", {}, Payload({ { "items", PayloadValue::string("[1,2]") } }), 1 },
        { "own keys", { { "arrayKey", "files" }, { "itemKey", "file" } },
          Payload({ { "files", PayloadValue::array({ PayloadValue::string("x"), PayloadValue::string("y") }) } }), 2 },
        { "a dotted key is one key, not a path", { { "arrayKey", "a.b" } },
          Payload({ { "a", PayloadValue::json({ { "b", list } }) } }), 0 },
        { "a dotted key names the exact entry", { { "arrayKey", "a.b" } }, Payload({ { "a.b", list } }), 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(itemsOf(c.config, c.input).size(), c.count) << c.name;

    const QList<Payload> single = itemsOf({ { "itemKey", "file" } }, Payload({ { "items", PayloadValue::string("x") } }));
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].data.value("file"), PayloadValue::string("x"));
}

TEST(WhileExecutor, ConditionFromSettings)
{
    struct Case {
        const char* name;
        AnyCodable::Map config;
        WhileCondition expected;
    };
    const Case cases[] = {
        { "defaults", {}, { "done", "true", WhileConditionMode::until, 20 } },
        { "while mode", { { "conditionMode", "while" }, { "conditionField", "state" }, { "conditionValue", "{{x}}" } },
          { "state", "{{x}}", WhileConditionMode::whileEqual, 20 } },
        { "other letter case is until", { { "conditionMode", "While" } }, { "done", "true", WhileConditionMode::until, 20 } },
        { "a float limit is cut", { { "maxIterations", 5.9 } }, { "done", "true", WhileConditionMode::until, 5 } },
        { "a text limit is absent", { { "maxIterations", "5" } }, { "done", "true", WhileConditionMode::until, 20 } },
        { "zero reaches the engine", { { "maxIterations", 0 } }, { "done", "true", WhileConditionMode::until, 0 } },
        { "negative too", { { "maxIterations", -3 } }, { "done", "true", WhileConditionMode::until, -3 } },
        { "beyond 64 bits", { { "maxIterations", 1e300 } }, { "done", "true", WhileConditionMode::until, 20 } },
    };
    const Payload seed({ { "x", PayloadValue::number(1) } });
    for (const Case& c : cases) {
        LogicRun run;
        WhileExecutor executor;
        const NodeOutput output = run.run(executor, LogicRun::node("control.while", c.config), seed);
        EXPECT_EQ(output, NodeOutput::whileLoop(seed, c.expected)) << c.name;
    }
}

} // namespace
