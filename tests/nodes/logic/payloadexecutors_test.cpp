#include "nodes/logic/payloadexecutors.h"

#include "engine/executionerror.h"
#include "logictestkit.h"

#include <gtest/gtest.h>

namespace {

TEST(TemplateExecutor, RendersIntoOutputKey)
{
    struct Case {
        AnyCodable::Map config;
        QString key;
        QString text;
    };
    const Case cases[] = {
        { { { "template", "Hello {{name}}" } }, "text", "Hello Ada" },
        { { { "template", "Hi {{missing}}!" }, { "outputKey", "greeting" } }, "greeting", "Hi !" },
        { {}, "text", "" },
        { { { "template", 5 } }, "text", "" },
        { { { "template", "{{n}}" }, { "outputKey", "" } }, "", "5.0" },
    };
    for (const Case& c : cases) {
        LogicRun run;
        TemplateExecutor executor;
        const Payload input({ { "name", PayloadValue::string("Ada") }, { "n", PayloadValue::number(5) } });
        const Payload output = run.payloadOf(executor, LogicRun::node("transformer.template", c.config), input);
        EXPECT_EQ(output.data.value(c.key), PayloadValue::string(c.text));
        EXPECT_EQ(output.size(), input.size() + 1);
    }
}

struct SetValueResult {
    std::optional<PayloadValue> value;
    QString key;
    QString failure;
};

SetValueResult setValue(const AnyCodable::Map& config, const Payload& input = {})
{
    LogicRun run;
    SetValueExecutor executor;
    try {
        const Payload output = run.payloadOf(executor, LogicRun::node("action.set_value", config), input);
        for (auto it = output.data.cbegin(); it != output.data.cend(); ++it) {
            if (!input.data.contains(it.key()) || input.data.value(it.key()) != it.value())
                return { it.value(), it.key(), {} };
        }
        return {};
    } catch (const ExecutionError& error) {
        return { std::nullopt, {}, error.message() };
    }
}

TEST(SetValueExecutor, TypedValues)
{
    const Payload input({ { "count", PayloadValue::number(3) }, { "field", PayloadValue::string("score") } });
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QString key;
        PayloadValue value;
    };
    const Case cases[] = {
        { "number from a placeholder", { { "key", "n" }, { "type", "number" }, { "value", "{{count}}" } }, "n",
          PayloadValue::number(3) },
        { "absent number value is 0", { { "key", "n" }, { "type", "number" } }, "n", PayloadValue::number(0) },
        { "hexadecimal number", { { "key", "n" }, { "type", "number" }, { "value", "0x1p4" } }, "n",
          PayloadValue::number(16) },
        { "boolean ignores value", { { "key", "b" }, { "type", "boolean" }, { "value", "true" } }, "b",
          PayloadValue::boolean(false) },
        { "boolean from boolValue", { { "key", "b" }, { "type", "boolean" }, { "boolValue", true } }, "b",
          PayloadValue::boolean(true) },
        { "absent json is an empty object", { { "key", "j" }, { "type", "json" } }, "j", PayloadValue::json({}) },
        { "json list", { { "key", "j" }, { "type", "json" }, { "value", "[true, 1, null, {\"a\": \"x\"}]" } }, "j",
          PayloadValue::array({ PayloadValue::boolean(true), PayloadValue::number(1), PayloadValue::null(),
                                PayloadValue::json({ { "a", PayloadValue::string("x") } }) }) },
        { "string", { { "key", "s" }, { "type", "string" }, { "value", "{{count}} items" } }, "s",
          PayloadValue::string("3.0 items") },
        { "unknown type is a string", { { "key", "s" }, { "type", "date" }, { "value", "today" } }, "s",
          PayloadValue::string("today") },
        { "key from a placeholder", { { "key", "{{field}}" }, { "value", "x" } }, "score", PayloadValue::string("x") },
        { "key placeholder that finds nothing", { { "key", "{{nothing}}" }, { "value", "x" } }, "",
          PayloadValue::string("x") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SetValueResult result = setValue(c.config, input);
        EXPECT_EQ(result.failure, "");
        EXPECT_EQ(result.key, c.key);
        EXPECT_EQ(result.value, c.value);
    }
}

TEST(SetValueExecutor, Failures)
{
    struct Case {
        AnyCodable::Map config;
        QString failure;
    };
    const Case cases[] = {
        { {}, "Variable name is required" },
        { { { "key", "" }, { "type", "number" }, { "value", "bad" } }, "Variable name is required" },
        { { { "key", 7 } }, "Variable name is required" },
        { { { "key", "n" }, { "type", "number" }, { "value", "12abc" } }, "Invalid number: 12abc" },
        { { { "key", "n" }, { "type", "number" }, { "value", " 12" } }, "Invalid number:  12" },
        { { { "key", "n" }, { "type", "number" }, { "value", "" } }, "Invalid number: " },
        { { { "key", "j" }, { "type", "json" }, { "value", "42" } }, "Invalid JSON: 42" },
        { { { "key", "j" }, { "type", "json" }, { "value", "\"text\"" } }, "Invalid JSON: \"text\"" },
        { { { "key", "j" }, { "type", "json" }, { "value", "{broken" } }, "Invalid JSON: {broken" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(setValue(c.config).failure, c.failure);
    // Nesting that could not be stored and read back is refused, not stored.
    const QString deep = QString(600, u'[') + QString(600, u']');
    EXPECT_EQ(setValue({ { "key", "j" }, { "type", "json" }, { "value", deep } }).failure, "Invalid JSON: " + deep);
}

TEST(MapKeysExecutor, CopiesTextForms)
{
    const Payload input({ { "user", PayloadValue::json({ { "name", PayloadValue::string("Ada") } }) },
                          { "count", PayloadValue::number(5) },
                          { "blob", PayloadValue::blobRef("/tmp/x.json", 70000) },
                          { "a.b", PayloadValue::number(1) },
                          { "nothing", PayloadValue::null() } });
    struct Case {
        const char* name;
        AnyCodable::Map mappings;
        bool passthrough;
        Payload added;
    };
    const Case cases[] = {
        { "nested path to a new key", { { "user.name", "author" } }, true,
          Payload({ { "author", PayloadValue::string("Ada") } }) },
        { "numbers arrive as text", { { "count", "total" } }, true, Payload({ { "total", PayloadValue::string("5.0") } }) },
        { "objects arrive as JSON text", { { "user", "copy" } }, true,
          Payload({ { "copy", PayloadValue::string("{\"name\":\"Ada\"}") } }) },
        { "a blob reference is copied as it is", { { "blob", "b" } }, true,
          Payload({ { "b", PayloadValue::blobRef("/tmp/x.json", 70000) } }) },
        { "a dotted top-level key is copied as it is", { { "a.b", "ab" } }, true,
          Payload({ { "ab", PayloadValue::number(1) } }) },
        { "a missing source adds nothing", { { "ghost", "g" } }, true, {} },
        { "a null source adds nothing", { { "nothing", "n" } }, true, {} },
        { "empty targets and non-text targets are skipped", { { "count", "" }, { "user", 3 } }, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogicRun run;
        MapKeysExecutor executor;
        const Payload output = run.payloadOf(
            executor, LogicRun::node("transformer.map_keys", { { "mappings", c.mappings }, { "passthrough", c.passthrough } }),
            input);
        EXPECT_EQ(output, input.merging(c.added));
    }
    // Without pass-through the node's own result starts empty (the engine
    // still sets it over the node's input).
    LogicRun run;
    MapKeysExecutor executor;
    auto raw = [&](const AnyCodable::Map& config) {
        const NodeOutput output = run.run(executor, LogicRun::node("transformer.map_keys", config), input);
        return output.as<Payload>() ? *output.as<Payload>() : Payload({ { "not", PayloadValue::null() } });
    };
    EXPECT_EQ(raw({ { "passthrough", false } }), Payload());
    EXPECT_EQ(raw({ { "passthrough", false }, { "mappings", AnyCodable::Map { { "count", "c" } } } }),
              Payload({ { "c", PayloadValue::string("5.0") } }));
}

} // namespace
