#include "model/payloadvalue.h"
#include "support/payloadobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using PV = PayloadValue;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(PayloadValue, TextForms)
{
    struct Case { PV value; std::optional<QString> text; QString preview; };
    const Case cases[] = {
        {PV::number(3), "3.0", "3"},
        {PV::number(0.5), "0.5", "0.5"},
        {PV::number(-0.0), "-0.0", "0"},
        {PV::number(0.1 + 0.2), "0.30000000000000004", "0.30000000000000004"},
        {PV::number(1e16), "1e+16", "10000000000000000"},
        {PV::number(1e20), "1e+20", "1e+20"},          // beyond 64 bits: shortest text
        {PV::number(0.00001), "1e-05", "1e-05"},
        {PV::number(123456.75), "123456.75", "123456.75"},
        {PV::number(kNaN), "nan", "nan"},
        {PV::number(-kInf), "-inf", "-inf"},
        {PV::boolean(true), "true", "true"},
        {PV::string("hi"), "hi", "hi"},
        {PV::file("/tmp/a b.txt"), "/tmp/a b.txt", "file:/tmp/a b.txt"},
        {PV::null(), std::nullopt, "null"},
        {PV::blobRef("/x.blob", 70000), std::nullopt, QString::fromUtf8("(70 KB stored — expand to load)")},
        {obj({{"b", PV::number(3)}, {"a", PV::string("x/y")}}), R"({"a":"x/y","b":3})", "{a: x/y, b: 3}"},
        {PV::array({PV::file("/f"), PV::blobRef("/b", 1), PV::null(), PV::number(2.5)}), R"(["/f","/b",null,2.5])",
         "[file:/f, (1 KB stored — expand to load), null, 2.5]"},
        {obj({{"n", PV::number(kNaN)}}), std::nullopt, "{n: nan}"}, // NaN has no JSON form
        {obj({}), "{}", "{}"},
        {PV::array({}), "[]", "[]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.stringValue(), c.text) << c.value.previewText().toStdString();
        EXPECT_EQ(c.value.previewText(), c.preview);
        EXPECT_EQ(toString(c.value), c.preview);
    }
}

TEST(PayloadValue, ByteCountText)
{
    struct Case { std::int64_t bytes; const char* text; };
    const Case cases[] = {
        {0, "0 KB"},        {1, "1 KB"},          {65537, "66 KB"},     {999'499, "999 KB"},
        {999'500, "1 MB"},  {1'500'000, "1.5 MB"}, {12'345'678, "12.3 MB"}, {2'000'000, "2 MB"},
        {1'250'000'000, "1.25 GB"}, {3'000'000'000'000, "3000 GB"}, {-5, "0 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PV::byteCountText(c.bytes), QString(c.text)) << c.bytes;
}

TEST(PayloadValue, DoubleValue)
{
    struct Case { PV value; std::optional<double> number; };
    const Case cases[] = {
        {PV::number(2.5), 2.5},          {PV::boolean(true), 1},          {PV::boolean(false), 0},
        {PV::string("42"), 42},          {PV::string("-1.5e3"), -1500},   {PV::string("0x10"), 16},
        {PV::string("INF"), kInf},       {PV::string("3."), 3},           {PV::string(".5"), 0.5},
        {PV::string("true"), {}},        {PV::string(" 1"), {}},          {PV::string("1 "), {}},
        {PV::string(""), {}},            {PV::string("1,5"), {}},         {PV::string("\n1"), {}},
        {PV::string(QString::fromLatin1("1\0", 2)), {}}, {PV::file("1"), {}},        {PV::null(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.doubleValue(), c.number) << c.value.previewText().toStdString();
    EXPECT_TRUE(std::isnan(*PV::string("nan").doubleValue()));
}

TEST(PayloadValue, BearerMasking)
{
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"Authorization: Bearer 1234567890", "Authorization: Bearer ********"},
        {"Bearer abcdefghij", "Bearer ********"},
        {"bearer abcDEFghij", "bearer ********"},
        {"no token here", "no token here"},
        {"the bearer of news", "the bearer of news"},
        {"Basic dXNlcjpwYXNz", "Basic dXNlcjpwYXNz"},     // only the bearer scheme here
        {"Bearer a1 Bearer b2", "Bearer ******** Bearer ********"},
        {"Bearer  abcdefghij", "Bearer  ********"},
        {"Bearer\tabcdefghij", "Bearer\t********"},
        {"Authorization: Bearer\nabcdefghij", "Authorization: Bearer\n********"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PV::maskedBearerText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    const PV nested = obj({{"h", PV::string("Bearer 1234567890")}, {"n", PV::number(3)}});
    EXPECT_EQ(nested.logText(), QString("{h: Bearer ********, n: 3}"));
    EXPECT_EQ(PV::array({PV::string("Bearer 1234567890")}).logText(), QString("[Bearer ********]"));
    EXPECT_EQ(nested.previewText(), QString("{h: Bearer 1234567890, n: 3}"));
}

TEST(PayloadValue, ParsingJSON)
{
    auto parsed = PV::parsingJSON("```json\n{\"a\": [1, true, null]}\n```");
    ASSERT_EQ(parsed.type(), PV::Type::Json);
    const PV& list = parsed.jsonData()["a"];
    ASSERT_EQ(list.arrayData().size(), 3);
    EXPECT_EQ(list.arrayData()[0], PV::number(1));
    EXPECT_EQ(list.arrayData()[1], PV::boolean(true));
    EXPECT_EQ(list.arrayData()[2], PV::null());

    // Everything that is not an object or array comes back as the input text.
    for (const char* text : {"  {not json  ", "42", "", "hello", "\"quoted\"", "```json\r\n{\"a\":1}\r\n```",
                             "[1,2] trailing"})
        EXPECT_EQ(PV::parsingJSON(QString::fromUtf8(text)), PV::string(QString::fromUtf8(text))) << text;

    // Without a language tag the CR LF pair is trimmed away and the block parses.
    EXPECT_EQ(PV::parsingJSON("```\r\n{\"a\":1}\r\n```").type(), PV::Type::Json);
    EXPECT_EQ(PV::parsingJSON("```[2]```"), PV::array({PV::number(2)}));
    EXPECT_EQ(PV::parsingJSON(" [ ] "), PV::array({}));

    // Deep nesting is refused rather than built.
    const QString deep = QString(PV::kMaxNestingDepth + 1, u'[') + QString(PV::kMaxNestingDepth + 1, u']');
    EXPECT_EQ(PV::parsingJSON(deep).type(), PV::Type::String);
    const QString ok = QString(PV::kMaxNestingDepth, u'[') + QString(PV::kMaxNestingDepth, u']');
    EXPECT_EQ(PV::parsingJSON(ok).type(), PV::Type::Array);
    EXPECT_TRUE(PV::parsingJSON(ok).encodedJson()); // and its stored form stays writable
}

TEST(PayloadValue, Accessors)
{
    struct Case { PV value; const char* name; std::optional<PV> result; };
    const PV list = PV::array({PV::string("a"), PV::string("b")});
    const PV map = obj({{"b", PV::number(2)}, {"a", PV::number(1)}});
    const Case cases[] = {
        {PV::string("héllo👍🏽"), "length", PV::number(6)},
        {list, "count", PV::number(2)},
        {map, "length", PV::number(2)},
        {PV::number(3), "count", std::nullopt},
        {PV::string("ß"), "uppercase", PV::string("SS")},
        {PV::string("ÀB"), "lowercase", PV::string("àb")},
        {map, "uppercase", PV::string("{\"A\":1,\"B\":2}")},
        {PV::string("\u00a0 x \n"), "trimmed", PV::string("x")},
        {PV::number(12), "reversed", PV::string("0.21")},
        {PV::string("a👍🏽b"), "reversed", PV::string("b👍🏽a")},
        {PV::null(), "uppercase", std::nullopt},
        {PV::number(0), "isEmpty", PV::boolean(false)},
        {PV::null(), "isEmpty", PV::boolean(true)},
        {PV::string(""), "isEmpty", PV::boolean(true)},
        {PV::array({}), "first", PV::null()},
        {PV::string(""), "last", PV::null()},
        {list, "last", PV::string("b")},
        {PV::string("e\u0301x"), "first", PV::string("e\u0301")},
        {PV::number(5), "first", std::nullopt},
        {PV::string("a\r\nb\u2028c"), "lines", PV::array({PV::string("a"), PV::string(""), PV::string("b"), PV::string("c")})},
        {PV::string(" two  words\t"), "words", PV::array({PV::string("two"), PV::string("words\t")})},
        {map, "keys", PV::array({PV::string("a"), PV::string("b")})},
        {map, "values", PV::array({PV::number(1), PV::number(2)})},
        {obj({}), "keys", PV::array({})},
        {list, "keys", std::nullopt},
        {PV::string("x"), "Length", std::nullopt}, // names are case-sensitive
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.applyingAccessor(QString::fromUtf8(c.name)), c.result)
            << c.name << " of " << c.value.previewText().toStdString();
}

TEST(PayloadValue, JsonFormRoundTrips)
{
    const PV value = obj({{"s", PV::string("x/y")},
                          {"n", PV::number(3)},
                          {"f", PV::file("/p")},
                          {"b", PV::blobRef("/q.blob", 70000)},
                          {"z", PV::null()},
                          {"l", PV::array({PV::boolean(false), PV::number(0.25)})}});
    const QByteArray text = value.encodedJson().value();
    EXPECT_TRUE(text.contains(R"({"byteCount":70000,"type":"blobRef","value":"\/q.blob"})")) << text.toStdString();
    EXPECT_TRUE(text.contains(R"({"type":"null"})"));
    EXPECT_TRUE(text.contains(R"({"type":"number","value":3})"));
    auto back = PV::fromJson(parseJson(text).value());
    ASSERT_TRUE(back) << back.error().toStdString();
    EXPECT_EQ(*back, value);
}

TEST(PayloadValue, DecodingErrorsAndUnknownTypes)
{
    struct Case { const char* json; bool ok; PV::Type type; };
    const Case cases[] = {
        {R"({"type":"number"})", false, {}},
        {R"({"type":"number","value":"3"})", false, {}},
        {R"({"value":"x"})", false, {}},
        {R"({"type":3,"value":"x"})", false, {}},
        {R"({"type":"blobRef","value":"/x"})", false, {}},
        {R"({"type":"blobRef","value":"/x","byteCount":1.5})", false, {}},
        {R"({"type":"json","value":{"a":{"type":"string"}}})", false, {}}, // a bad member fails the whole
        {R"([1])", false, {}},
        {R"({"type":"null","value":5})", true, PV::Type::Null},
        {R"({"type":"mystery"})", true, PV::Type::Null},
        {R"({"type":"blobRef","value":"/x","byteCount":7.0})", true, PV::Type::BlobRef},
        {R"({"type":"number","value":1e2})", true, PV::Type::Number},
    };
    for (const Case& c : cases) {
        auto v = PV::fromJson(parseJson(c.json).value());
        EXPECT_EQ(bool(v), c.ok) << c.json;
        if (v && c.ok)
            EXPECT_EQ(v->type(), c.type) << c.json;
    }
}

TEST(PayloadValue, FromAny)
{
    QVariantMap m{{"n", 3}, {"l", QVariantList{true, QVariant::fromValue(nullptr), "x"}},
                  {"p", QVariant::fromValue(PV::file("/f"))}, {"big", qlonglong(1) << 40}};
    const PV v = PV::fromAny(m);
    EXPECT_EQ(v, obj({{"n", PV::number(3)},
                      {"l", PV::array({PV::boolean(true), PV::null(), PV::string("x")})},
                      {"p", PV::file("/f")},
                      {"big", PV::number(double(qlonglong(1) << 40))}}));
    EXPECT_EQ(PV::fromAny(QVariant(QDate(2020, 1, 2))), PV::string("2020-01-02"));
    EXPECT_EQ(PV::fromAny(v.anyValue()).stringValue(), obj({{"n", PV::number(3)}, {"l", PV::array({PV::boolean(true), PV::null(), PV::string("x")})}, {"p", PV::string("/f")}, {"big", PV::number(double(qlonglong(1) << 40))}}).stringValue());
}

} // namespace
