#include "model/nodeconfig.h"

namespace nodeconfig {

const AnyCodable& value(const AnyCodable::Map& config, const QString& key)
{
    static const AnyCodable absent;
    const auto found = config.constFind(key);
    return found == config.cend() ? absent : found.value();
}

std::optional<QString> text(const AnyCodable::Map& config, const QString& key)
{
    return value(config, key).stringValue();
}

QString text(const AnyCodable::Map& config, const QString& key, const QString& fallback)
{
    return text(config, key).value_or(fallback);
}

std::optional<bool> flag(const AnyCodable::Map& config, const QString& key)
{
    return value(config, key).boolValue();
}

bool flag(const AnyCodable::Map& config, const QString& key, bool fallback)
{
    return flag(config, key).value_or(fallback);
}

std::optional<double> number(const AnyCodable::Map& config, const QString& key)
{
    return value(config, key).doubleValue();
}

double number(const AnyCodable::Map& config, const QString& key, double fallback)
{
    return number(config, key).value_or(fallback);
}

std::optional<qint64> integer(const AnyCodable::Map& config, const QString& key)
{
    return value(config, key).intValue();
}

qint64 integer(const AnyCodable::Map& config, const QString& key, qint64 fallback)
{
    return integer(config, key).value_or(fallback);
}

} // namespace nodeconfig
