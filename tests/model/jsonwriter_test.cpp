#include "model/jsonwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

QByteArray compact(const JsonValue& v, bool escapeSlashes = false)
{
    return writeJson(v, {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = escapeSlashes}).value();
}

TEST(JsonWriter, SortsKeysIgnoringCaseWithNumericDigitRuns)
{
    struct Case { std::vector<const char*> keys; const char* expected; };
    const Case cases[] = {
        {{"b", "a", "C"}, R"({"a":0,"b":0,"C":0})"},
        {{"k10", "k2", "k1"}, R"({"k1":0,"k2":0,"k10":0})"},
        {{"item10b", "item9z", "item10a"}, R"({"item9z":0,"item10a":0,"item10b":0})"},
        {{"a", "A"}, R"({"A":0,"a":0})"},                 // tie broken by code points, stable
        {{"x02", "x1", "x3"}, R"({"x1":0,"x02":0,"x3":0})"}, // leading zeros carry no value
        {{"_eval.result", "Zeta", "alpha"}, R"({"_eval.result":0,"alpha":0,"Zeta":0})"},
        {{"99999999999999999999999", "5"}, R"({"5":0,"99999999999999999999999":0})"}, // beyond 64 bits
    };
    for (const Case& c : cases) {
        JsonValue::Object o;
        for (const char* k : c.keys)
            o.emplace_back(QString::fromUtf8(k), 0);
        EXPECT_EQ(compact(o), QByteArray(c.expected)) << c.expected;
    }
}

TEST(JsonWriter, NumberSpelling)
{
    struct Case { JsonValue value; const char* expected; };
    const Case cases[] = {
        {3.0, "3"},
        {-0.0, "0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {1.0 / 3, "0.3333333333333333"},
        {1e20, "1e+20"},                 // whole but beyond 64 bits: shortest form
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
        {std::int64_t(9007199254740993), "9007199254740993"}, // integers keep every digit
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compact(c.value), QByteArray(c.expected));
}

TEST(JsonWriter, NonFiniteAndTooDeepFail)
{
    JsonValue::Object o{{"x", std::nan("")}};
    EXPECT_EQ(writeJson(o).error(), JsonWriteError::NonFiniteNumber);
    EXPECT_EQ(writeJson(JsonValue::Array{std::numeric_limits<double>::infinity()}).error(),
              JsonWriteError::NonFiniteNumber);

    JsonValue deep = 1;
    for (int i = 0; i < kJsonMaxDepth + 1; ++i)
        deep = JsonValue::Array{deep};
    EXPECT_EQ(writeJson(deep).error(), JsonWriteError::TooDeep);
}

TEST(JsonWriter, EscapesStrings)
{
    EXPECT_EQ(compact(JsonValue("a/b\"c\\\n\t\x01")), QByteArray(R"("a/b\"c\\\n\t\u0001")"));
    EXPECT_EQ(compact(JsonValue("a/b"), true), QByteArray(R"("a\/b")"));
    EXPECT_EQ(compact(JsonValue(QString::fromUtf8("é✓"))), QByteArray("\"é✓\""));
}

TEST(JsonWriter, PrettyLayout)
{
    JsonValue::Object inner{{"b", JsonValue::Array{1, 2}}, {"a", JsonValue::Object{}}};
    JsonValue::Object o{{"z", true}, {"m", inner}, {"e", JsonValue::Array{}}, {"n", nullptr}};
    const QByteArray expected = "{\n"
                                "  \"e\" : [],\n"
                                "  \"m\" : {\n"
                                "    \"a\" : {},\n"
                                "    \"b\" : [\n"
                                "      1,\n"
                                "      2\n"
                                "    ]\n"
                                "  },\n"
                                "  \"n\" : null,\n"
                                "  \"z\" : true\n"
                                "}";
    EXPECT_EQ(writeJson(o, {.layout = JsonLayout::Pretty}).value(), expected);
    // Unsorted keeps the built order.
    EXPECT_EQ(writeJson(JsonValue::Object{{"b", 1}, {"a", 2}}, {.sortKeys = false}).value(),
              QByteArray(R"({"b":1,"a":2})"));
}

TEST(JsonWriter, ParseKeepsIntegersApartAndReportsErrors)
{
    auto v = parseJson(R"({"i": 9007199254740993, "d": 1.5, "w": 2.0, "s": "x", "a": [null, true]})");
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->member("i")->isInteger());
    EXPECT_EQ(v->member("i")->toInteger(), 9007199254740993);
    EXPECT_TRUE(v->member("d")->isDouble());
    EXPECT_TRUE(v->member("a")->toArray()[0].isNull());

    EXPECT_EQ(parseJson("42")->toInteger(), 42);               // scalars at the top are fine
    EXPECT_EQ(parseJson(" \"x\" ")->toString(), QString("x"));
    for (const char* bad : {"", "{", "[1,]", "{\"a\":1} x", "1 2", "\"\xff\xfe\"", "nul"})
        EXPECT_FALSE(parseJson(bad)) << bad;

    // Half a surrogate pair alone has no UTF-8 form: it reads as U+FFFD, so
    // writing what was read and reading it again changes nothing. Whole pairs stay.
    const auto lone = parseJson(R"({"a\udee9": ["x\ud800", "\ud83d\ude00", "\ude00\ud83d"]})");
    ASSERT_TRUE(lone);
    const QString replacement(QChar::ReplacementCharacter);
    ASSERT_TRUE(lone->member("a" + replacement));
    const JsonValue::Array& texts = lone->member("a" + replacement)->toArray();
    EXPECT_EQ(texts[0].toString(), "x" + replacement);
    EXPECT_EQ(texts[1].toString(), QString::fromUtf8("\xF0\x9F\x98\x80"));
    EXPECT_EQ(texts[2].toString(), replacement + replacement);
    const auto again = parseJson(*writeJson(*lone));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *lone);

    QByteArray deep(5000, '[');
    deep += QByteArray(5000, ']');
    EXPECT_FALSE(parseJson(deep));
}

TEST(JsonWriter, RoundTripsThroughVariant)
{
    const JsonValue v = JsonValue::Object{{"a", JsonValue::Array{1, 2.5, "x", nullptr, false}}};
    EXPECT_EQ(JsonValue::fromVariant(v.toVariant()), v);
}

} // namespace
