#include "model/toolarguments.h"

#include <cmath>
#include <limits>

namespace {

std::optional<qint64> integerOf(const AnyCodable& value, ArgumentFractions fractions)
{
    if (value.kind() == AnyCodable::Kind::Integer)
        return value.intValue();
    if (value.kind() != AnyCodable::Kind::Double)
        return std::nullopt;
    const double number = *value.doubleValue();
    if (fractions == ArgumentFractions::wholeOnly)
        return std::isfinite(number) && number == std::trunc(number) ? value.intValue() : std::nullopt;
    const double whole = std::trunc(number);
    if (std::isnan(whole))
        return std::nullopt;
    // 2^63 itself is the first double past the top of the range.
    if (whole >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (whole <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

const AnyCodable& member(const ToolArguments& arguments, const QString& key)
{
    static const AnyCodable absent;
    const auto found = arguments.constFind(key);
    return found == arguments.cend() ? absent : found.value();
}

// Only the one member asked for is converted: a call's payload may be large.
AnyCodable member(const JsonArguments& arguments, const QString& key)
{
    const auto found = arguments.constFind(key);
    return found == arguments.cend() ? AnyCodable() : AnyCodable::fromJsonValue(found.value());
}

} // namespace

std::optional<QString> textArgument(const ToolArguments& arguments, const QString& key)
{
    return member(arguments, key).stringValue();
}

std::optional<qint64> integerArgument(const ToolArguments& arguments, const QString& key, ArgumentFractions fractions)
{
    return integerOf(member(arguments, key), fractions);
}

std::optional<bool> booleanArgument(const ToolArguments& arguments, const QString& key)
{
    return member(arguments, key).boolValue();
}

std::optional<QString> textArgument(const JsonArguments& arguments, const QString& key)
{
    return member(arguments, key).stringValue();
}

std::optional<qint64> integerArgument(const JsonArguments& arguments, const QString& key, ArgumentFractions fractions)
{
    return integerOf(member(arguments, key), fractions);
}

std::optional<bool> booleanArgument(const JsonArguments& arguments, const QString& key)
{
    return member(arguments, key).boolValue();
}
