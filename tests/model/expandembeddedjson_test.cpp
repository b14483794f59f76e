#include "model/expandembeddedjson.h"

#include <gtest/gtest.h>

namespace {

PayloadValue json(const char* text)
{
    return PayloadValue::string(QString::fromUtf8(text));
}

TEST(ExpandEmbeddedJSON, AtEveryDepth)
{
    struct Case {
        const char* name;
        PayloadValue value;
        PayloadValue expected;
    };
    const Case cases[] = {
        { "object text with blanks around", json("  \n{\"a\": 1, \"b\": [true, null]}\n "),
          PayloadValue::json({ { "a", PayloadValue::number(1) },
                               { "b", PayloadValue::array({ PayloadValue::boolean(true), PayloadValue::null() }) } }) },
        { "JSON text inside opened JSON", json("{\"inner\": \"[\\\"{\\\\\\\"x\\\\\\\": 2}\\\"]\"}"),
          PayloadValue::json({ { "inner", PayloadValue::array({ PayloadValue::json({ { "x", PayloadValue::number(2) } }) }) } }) },
        { "not JSON keeps its blanks", json("  {not json "), json("  {not json ") },
        { "a lone number stays a string", json("5"), json("5") },
        { "a lone string stays a string", json("\"x\""), json("\"x\"") },
        { "inside lists", PayloadValue::array({ json("[1]") }),
          PayloadValue::array({ PayloadValue::array({ PayloadValue::number(1) }) }) },
        { "other kinds unchanged", PayloadValue::blobRef("/b", 10), PayloadValue::blobRef("/b", 10) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(expandEmbeddedJSON(c.value), c.expected) << c.name;
}

} // namespace
