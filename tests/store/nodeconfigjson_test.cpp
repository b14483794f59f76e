#include "store/nodeconfigjson.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(NodeConfigJsonTest, RoundTripsEveryKind)
{
    const AnyCodable::Map config = {
        {"flag", true},
        {"count", qint64(9'007'199'254'740'993)},  // beyond a double's exact integers
        {"ratio", 0.25},
        {"text", QStringLiteral("it's \"quoted\" \\ / \u00e9\U0001F600\n")},
        {"list", AnyCodable::List{1, "two", AnyCodable()}},
        {"nested", AnyCodable::Map{{"inner", AnyCodable::Map{{"deep", false}}}}},
        {"nothing", AnyCodable()},
    };
    const QByteArray text = nodeConfigJson(config);
    EXPECT_FALSE(text.contains('\n'));
    EXPECT_FALSE(text.contains(": "));
    const AnyCodable::Map back = nodeConfigFromJson(text);
    EXPECT_EQ(AnyCodable(back), AnyCodable(config)) << text.toStdString();
}

TEST(NodeConfigJsonTest, ValuesWithoutJsonFormBecomeNull)
{
    const AnyCodable::Map config = {
        {"nan", std::numeric_limits<double>::quiet_NaN()},
        {"inf", std::numeric_limits<double>::infinity()},
    };
    EXPECT_EQ(nodeConfigJson(config), QByteArray(R"({"inf":null,"nan":null})"));
    EXPECT_EQ(nodeConfigJson({}), QByteArray("{}"));
}

TEST(NodeConfigJsonTest, UnreadableTextGivesAnEmptyConfiguration)
{
    const char* cases[] = {nullptr, "", "not json", "[1,2]", "42", "{\"a\":1"};
    for (const char* text : cases) {
        SCOPED_TRACE(text ? text : "<null>");
        EXPECT_TRUE(nodeConfigFromJson(text ? QByteArrayView(text) : QByteArrayView()).isEmpty());
    }
}

// The quick reader and Qt's parser must read every text alike.
TEST(NodeConfigJsonTest, QuickReaderAgreesWithTheFullParser)
{
    const char* cases[] = {
        R"({})",
        R"( { "a" : 1 , "b" : [ true , false , null ] } )",
        R"({"int":-9223372036854775808,"max":9223372036854775807,"over":9223372036854775808,"neg0":-0})",
        R"({"d":0.5,"d2":-12.250,"e":1e3,"E":2E-2,"tiny":0.000000000000000000001})",
        R"({"whole":9854.0,"negzero":-0.0,"edge":9223372036854775807.0,"low":-9223372036854775808.0})",
        R"({"s":"plain","esc":"q\" b\\ s\/ \b\f\n\r\t","u":"\u00e9\ud83d\ude00","lone":"\ud800"})",
        "{\"utf8\":\"\xc3\xa9\xf0\x9f\x98\x80 \xe2\x80\xae\"}",
        "{\"ctl\":\"a\x01\"}",
        "{\"bad\":\"\xff\"}",
        R"({"dup":1,"dup":2})",
        R"({"n":{"dup":1,"dup":2}})",
        R"({"lead":01})",
        R"({"plus":+1})",
        R"({"dot":1.})",
        R"({"frac":.5})",
        R"({"x":tru})",
        R"({"x":1,})",
        R"({"x":1} trailing)",
        R"([1,2])",
        R"("text")",
        R"({"k":"unterminated})",
        R"({"deep":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
        R"({"a":{"b":{"c":[{"d":"e"},[],{}]}}})",
        R"({"esc\"key":1,"":2})",
        "",
        "{",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        const QByteArrayView view(text);
        const AnyCodable quick(nodeConfigFromJson(view));
        const AnyCodable full(nodeConfigFromJsonWithQt(view));
        EXPECT_EQ(quick, full)
            << quick.description().toStdString() << " vs " << full.description().toStdString();
    }
}

} // namespace
