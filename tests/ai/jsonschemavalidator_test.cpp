#include "ai/jsonschemavalidator.h"

#include <gtest/gtest.h>

namespace {

JsonValue::Object schemaOf(const char* text)
{
    return parseJson(QByteArray(text)).value().toObject();
}

const char* const notAnObject = "Response is not valid JSON object";

} // namespace

TEST(JSONSchemaValidator, RepliesAgainstSchemas)
{
    const char* const titled = R"({"required":["title","count"],"properties":{"title":{"type":"string"},"count":{"type":"number"}}})";
    const char* const typed = R"({"properties":{"n":{"type":"number"},"b":{"type":"boolean"},"s":{"type":"string"},
                                 "a":{"type":"array"},"o":{"type":"object"},"i":{"type":"integer"},"x":{"type":""},
                                 "bad":{"type":7},"plain":"string","none":{}}})";
    struct Case {
        const char* reply;
        const char* schema;
        const char* expected; // nullptr: passes
    };
    const Case cases[] = {
        // Only one JSON object is a reply; nothing is stripped before parsing.
        { "[1,2]", "{}", notAnObject },
        { "\"text\"", "{}", notAnObject },
        { "", "{}", notAnObject },
        { "Sure! {\"a\":1}", "{}", notAnObject },
        { "```json\n{\"title\":\"x\",\"count\":1}\n```", titled, notAnObject },
        { "{\"a\":1} {\"b\":2}", "{}", notAnObject },
        { "  \n{\"title\":\"x\",\"count\":2}\n ", titled, nullptr },
        // Without "required" and "properties" every object passes.
        { "{}", R"({"type":"object","additionalProperties":false})", nullptr },
        // Required names in list order, all checked before any type.
        { "{}", titled, "Missing required key: \"title\"" },
        { "{\"title\":1}", titled, "Missing required key: \"count\"" },
        { "{\"title\":1,\"count\":2}", titled, "Key \"title\" expected type \"string\"" },
        { "{\"title\":\"t\",\"count\":\"2\"}", titled, "Key \"count\" expected type \"number\"" },
        { "{\"title\":\"t\",\"count\":null}", titled, "Key \"count\" expected type \"number\"" },
        // A "required" that is not a list of texts is ignored as a whole.
        { "{}", R"({"required":["a",1]})", nullptr },
        { "{}", R"({"required":"a"})", nullptr },
        { "{\"a\":1}", R"({"required":["a"],"properties":[{"a":{"type":"string"}}]})", nullptr },
        // An absent property is no error unless it is required.
        { "{\"other\":true}", typed, nullptr },
        // Numbers, booleans, strings, arrays, objects, and names the check does not know.
        { "{\"n\":0,\"b\":false,\"s\":\"\",\"a\":[],\"o\":{},\"i\":1.5,\"x\":null,\"bad\":1,\"plain\":1,\"none\":1}", typed, nullptr },
        { "{\"n\":-2.5}", typed, nullptr },
        { "{\"n\":true}", typed, "Key \"n\" expected type \"number\"" },
        { "{\"b\":0}", typed, "Key \"b\" expected type \"boolean\"" },
        { "{\"b\":1}", typed, "Key \"b\" expected type \"boolean\"" },
        { "{\"s\":null}", typed, "Key \"s\" expected type \"string\"" },
        { "{\"a\":{}}", typed, "Key \"a\" expected type \"array\"" },
        { "{\"o\":[]}", typed, "Key \"o\" expected type \"object\"" },
        { "{\"i\":\"text\"}", typed, nullptr },
        // Nested values are never looked at.
        { R"({"o":{"deep":1}})", R"({"properties":{"o":{"type":"object","properties":{"deep":{"type":"string"}}}}})", nullptr },
        // Names are quoted as they stand.
        { "{}", R"({"required":["a \"b\" %1"]})", "Missing required key: \"a \"b\" %1\"" },
    };
    for (const Case& c : cases) {
        const std::optional<QString> result = JSONSchemaValidator::validate(QString::fromUtf8(c.reply), schemaOf(c.schema));
        if (c.expected)
            EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.reply << " / " << c.schema;
        else
            EXPECT_EQ(result, std::nullopt) << c.reply << " / " << c.schema;
    }
}
