#include "model/nodeconfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Each reader answers only for its own kind of value: a value of another kind
// reads as the caller's default, exactly as a missing key does.
TEST(NodeConfig, ReadsEachKindAndDefaultsEverythingElse)
{
    const AnyCodable::Map config{
        {QStringLiteral("name"), AnyCodable(QStringLiteral("Report"))},
        {QStringLiteral("digits"), AnyCodable(QStringLiteral("12"))},
        {QStringLiteral("yes"), AnyCodable(true)},
        {QStringLiteral("whole"), AnyCodable(7)},
        {QStringLiteral("fraction"), AnyCodable(-2.75)},
        {QStringLiteral("huge"), AnyCodable(1e300)},
        {QStringLiteral("nan"), AnyCodable(std::nan(""))},
        {QStringLiteral("nothing"), AnyCodable()},
    };
    struct Case {
        const char* key;
        std::optional<QString> text;
        std::optional<bool> flag;
        std::optional<double> number;
        std::optional<qint64> integer;
    };
    const Case cases[] = {
        {"name", QStringLiteral("Report"), {}, {}, {}},
        {"digits", QStringLiteral("12"), {}, {}, {}},  // text is never read as a number
        {"yes", {}, true, {}, {}},                       // nor a flag as a number
        {"whole", {}, {}, 7.0, 7},
        {"fraction", {}, {}, -2.75, -2},                 // integers truncate toward zero
        {"huge", {}, {}, 1e300, {}},                     // outside the 64-bit range: no integer
        {"nothing", {}, {}, {}, {}},
        {"missing", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(nodeconfig::text(config, key), c.text);
        EXPECT_EQ(nodeconfig::flag(config, key), c.flag);
        EXPECT_EQ(nodeconfig::number(config, key), c.number);
        EXPECT_EQ(nodeconfig::integer(config, key), c.integer);
        EXPECT_EQ(nodeconfig::text(config, key, QStringLiteral("fallback")), c.text.value_or(QStringLiteral("fallback")));
        EXPECT_EQ(nodeconfig::flag(config, key, true), c.flag.value_or(true));
        EXPECT_EQ(nodeconfig::number(config, key, 0.5), c.number.value_or(0.5));
        EXPECT_EQ(nodeconfig::integer(config, key, -1), c.integer.value_or(-1));
    }
    EXPECT_FALSE(nodeconfig::integer(config, QStringLiteral("nan")));
    EXPECT_TRUE(nodeconfig::value(config, QStringLiteral("missing")).isNull());
}
