#include "model/jsonfields.h"

#include <cmath>
#include <optional>

namespace {

// Integers may be written with a fraction of zero ("4.0"); anything else that
// is not a whole number inside the 64-bit range is refused.
std::optional<qint64> wholeNumber(const JsonValue& value)
{
    if (value.isInteger())
        return value.toInteger();
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

} // namespace

JsonFields::JsonFields(const JsonValue& object, QString path) : m_object(object), m_path(std::move(path)) { }

QString JsonFields::pathOf(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

QString JsonFields::elementPath(const QString& path, qsizetype index)
{
    return path + QStringLiteral("[%1]").arg(index);
}

JsonDecodeError JsonFields::error(const QString& what) const
{
    return JsonDecodeError { m_path.isEmpty() ? what : m_path + QStringLiteral(": ") + what };
}

JsonDecodeError JsonFields::wrongKind(const QString& key, const QString& expected) const
{
    return JsonDecodeError { pathOf(key) + QStringLiteral(": expected ") + expected };
}

std::expected<const JsonValue*, JsonDecodeError> JsonFields::member(const QString& key) const
{
    if (const JsonValue* value = m_object.member(key))
        return value;
    return std::unexpected(error(QStringLiteral("missing key \"%1\"").arg(key)));
}

std::expected<QString, JsonDecodeError> JsonFields::text(const QString& key) const
{
    auto value = member(key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->isString())
        return std::unexpected(wrongKind(key, QStringLiteral("text")));
    return (*value)->toString();
}

std::expected<bool, JsonDecodeError> JsonFields::boolean(const QString& key) const
{
    auto value = member(key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->isBool())
        return std::unexpected(wrongKind(key, QStringLiteral("a boolean")));
    return (*value)->toBool();
}

std::expected<double, JsonDecodeError> JsonFields::number(const QString& key) const
{
    auto value = member(key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->isNumber())
        return std::unexpected(wrongKind(key, QStringLiteral("a number")));
    return (*value)->toDouble();
}

std::expected<qint64, JsonDecodeError> JsonFields::integer(const QString& key) const
{
    auto value = member(key);
    if (!value)
        return std::unexpected(value.error());
    if (const auto number = wholeNumber(**value))
        return *number;
    return std::unexpected(wrongKind(key, QStringLiteral("an integer")));
}

std::expected<const JsonValue::Array*, JsonDecodeError> JsonFields::array(const QString& key) const
{
    auto value = member(key);
    if (!value)
        return std::unexpected(value.error());
    if (!(*value)->isArray())
        return std::unexpected(wrongKind(key, QStringLiteral("an array")));
    return &(*value)->toArray();
}
