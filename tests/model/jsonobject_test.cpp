#include "model/jsonobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using PV = PayloadValue;

PV obj(std::initializer_list<std::pair<QString, PV>> entries)
{
    PayloadMap m;
    for (const auto& [k, v] : entries)
        m.insert(k, v);
    return PV::json(m);
}

QString compact(const JsonValue& value)
{
    return QString::fromUtf8(writeJson(value).value());
}

TEST(JsonObject, ConvertsEveryCase)
{
    struct Case {
        const char* label;
        PV value;
        QString json;
    };
    const Case cases[] = {
        {"text", PV::string("a/b"), R"("a/b")"},
        {"number is a double", PV::number(2.5), "2.5"},
        {"boolean", PV::boolean(false), "false"},
        {"file is its path", PV::file("/tmp/x.txt"), R"("/tmp/x.txt")"},
        {"blob is the marker, never its content", PV::blobRef("/nonexistent/blob", 70000),
         QStringLiteral("\"…[spilled blob — use get_run]\"")},
        {"null", PV::null(), "null"},
        {"nested map keeps its null", obj({{"a", obj({{"b", PV::null()}})}, {"n", PV::number(1)}}),
         R"({"a":{"b":null},"n":1})"},
        {"list in order", PV::array({PV::number(3), PV::string("x"), PV::blobRef("/p", 1)}),
         QStringLiteral("[3,\"x\",\"…[spilled blob — use get_run]\"]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(compact(jsonObject(c.value)), c.json);
    }
    EXPECT_TRUE(jsonObject(PV::number(4)).isDouble());
}

TEST(CappedJSONValue, CutsOnlyWhatIsTooLong)
{
    // U+0065 U+0301 (é as two code points) and a family emoji are one
    // user-perceived character each.
    const QString combining = QStringLiteral("e\u0301");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString graphemes = combining + family + QString(30, u'x');
    const QString truncated = QStringLiteral("…[truncated]");
    struct Case {
        const char* label;
        PV value;
        std::int64_t limit;
        JsonValue expected;
    };
    const Case cases[] = {
        {"[\"abc\"] is exactly 7 bytes", PV::string("abc"), 7, JsonValue("abc")},
        {"one byte short leaves only the marker", PV::string("abc"), 6, JsonValue(truncated)},
        {"escaped slashes are counted: [\"a\\/b\"] is 8 bytes", PV::string("a/b"), 8, JsonValue("a/b")},
        {"escaped slashes push it over", PV::string("a/b"), 7, JsonValue(truncated)},
        {"cut between user-perceived characters", PV::string(graphemes), 34,
         JsonValue(combining + family + truncated)},
        {"a number too long becomes text", PV::number(1234567), 8, JsonValue(truncated)},
        {"a map becomes the start of its JSON text", obj({{"key", PV::string("value/with/slashes/and/more/text/here")}}), 46,
         JsonValue(QStringLiteral(R"({"key":"value/)") + truncated)},
        {"a list too", PV::array({PV::string(QString(40, u'a')), PV::number(1)}), 36,
         JsonValue(QStringLiteral(R"(["aa)") + truncated)},
        {"a spilled blob inside is named by its path in the cut text",
         obj({{"a", PV::blobRef("/blobs/one.blob", 70000)}, {"b", PV::string("0123456789012345678901234567890")}}), 44,
         JsonValue(QStringLiteral(R"({"a":"/blobs)") + truncated)},
        {"a blob alone is cut from its marker", PV::blobRef("/p", 1), 35, JsonValue(QStringLiteral("…[s") + truncated)},
        {"nothing too long stays a map", obj({{"n", PV::null()}}), 100, JsonValue(JsonValue::Object{{"n", nullptr}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cappedJSONValue(c.value, c.limit), c.expected) << compact(cappedJSONValue(c.value, c.limit)).toStdString();
    }
}

TEST(CappedJSONValue, ValueThatCannotBeWrittenComesBackUncut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const JsonValue capped = cappedJSONValue(PV::array({PV::number(nan), PV::string(QString(100, u'x'))}), 10);
    ASSERT_TRUE(capped.isArray());
    ASSERT_EQ(capped.toArray().size(), 2u);
    EXPECT_TRUE(std::isnan(capped.toArray()[0].toDouble()));
}

TEST(CappedJSONValue, LongTextKeepsLimitMinus32Characters)
{
    // Far longer than the window the cut first looks at, with characters of
    // several code units throughout.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += (i % 3 == 0) ? QStringLiteral("e\u0301") : (i % 3 == 1 ? QStringLiteral("\U0001F600") : QStringLiteral("a"));
    const JsonValue capped = cappedJSONValue(PV::string(text), 16384);
    ASSERT_TRUE(capped.isString());
    QString expected;
    for (int i = 0; i < 16384 - 32; ++i)
        expected += (i % 3 == 0) ? QStringLiteral("e\u0301") : (i % 3 == 1 ? QStringLiteral("\U0001F600") : QStringLiteral("a"));
    EXPECT_EQ(capped.toString(), expected + QStringLiteral("…[truncated]"));
}

} // namespace
