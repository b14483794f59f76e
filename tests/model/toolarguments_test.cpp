#include "model/toolarguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

} // namespace

// The agent's tools take only whole numbers; the MCP tools truncate and clamp.
// Both read the same way from a model's map and from a request's JSON members.
TEST(ToolArguments, IntegersFollowTheCallersFractionRule)
{
    struct Case {
        AnyCodable value;
        std::optional<qint64> wholeOnly;
        std::optional<qint64> truncated;
    };
    const Case cases[] = {
        {AnyCodable(5), 5, 5},
        {AnyCodable(5.0), 5, 5},
        {AnyCodable(5.9), {}, 5},
        {AnyCodable(-5.9), {}, -5},
        {AnyCodable(1e300), {}, kMax},
        {AnyCodable(-1e300), {}, kMin},
        {AnyCodable(std::numeric_limits<double>::infinity()), {}, kMax},
        {AnyCodable(std::nan("")), {}, {}},
        {AnyCodable(QStringLiteral("5")), {}, {}},
        {AnyCodable(true), {}, {}},
        {AnyCodable(), {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description().toStdString());
        const ToolArguments map{{QStringLiteral("n"), c.value}};
        const JsonArguments json{{QStringLiteral("n"), c.value.toJson()}};
        EXPECT_EQ(integerArgument(map, QStringLiteral("n")), c.wholeOnly);
        EXPECT_EQ(integerArgument(map, QStringLiteral("n"), ArgumentFractions::truncated), c.truncated);
        if (c.value.kind() != AnyCodable::Kind::Double || std::isfinite(*c.value.doubleValue())) {
            // JSON carries no NaN or infinity: those become null there.
            EXPECT_EQ(integerArgument(json, QStringLiteral("n")), c.wholeOnly);
            EXPECT_EQ(integerArgument(json, QStringLiteral("n"), ArgumentFractions::truncated), c.truncated);
        }
        EXPECT_FALSE(integerArgument(map, QStringLiteral("missing"), ArgumentFractions::truncated));
    }
}

TEST(ToolArguments, TextAndFlagsReadOnlyTheirOwnKind)
{
    const ToolArguments map{{QStringLiteral("path"), AnyCodable(QStringLiteral("/tmp/a"))},
                            {QStringLiteral("recursive"), AnyCodable(true)},
                            {QStringLiteral("count"), AnyCodable(3)}};
    JsonArguments json;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        json.insert(it.key(), it.value().toJson());
    EXPECT_EQ(textArgument(map, QStringLiteral("path")), QStringLiteral("/tmp/a"));
    EXPECT_EQ(textArgument(json, QStringLiteral("path")), QStringLiteral("/tmp/a"));
    EXPECT_EQ(booleanArgument(map, QStringLiteral("recursive")), true);
    EXPECT_EQ(booleanArgument(json, QStringLiteral("recursive")), true);
    for (const char* other : {"recursive", "count", "missing"}) {
        EXPECT_FALSE(textArgument(map, QString::fromLatin1(other))) << other;
        EXPECT_FALSE(textArgument(json, QString::fromLatin1(other))) << other;
    }
    EXPECT_FALSE(booleanArgument(map, QStringLiteral("path")));
    EXPECT_FALSE(booleanArgument(json, QStringLiteral("count")));
}
