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
    EXPECT_TRUE(AnyCodable(back).structurallyEquals(AnyCodable(config))) << text.toStdString();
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

} // namespace
