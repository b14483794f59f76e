#include "store/nodeconfigjson.h"

#include "model/jsonwriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

JsonValue jsonValueOf(const AnyCodable& value)
{
    switch (value.kind()) {
    case AnyCodable::Kind::Null:
    case AnyCodable::Kind::Other:
        return {};
    case AnyCodable::Kind::Boolean:
        return *value.boolValue();
    case AnyCodable::Kind::Integer:
        return std::int64_t(*value.intValue());
    case AnyCodable::Kind::Double: {
        const double number = *value.doubleValue();
        return std::isfinite(number) ? JsonValue(number) : JsonValue();
    }
    case AnyCodable::Kind::String:
        return *value.stringValue();
    case AnyCodable::Kind::List: {
        JsonValue::Array array;
        const AnyCodable::List list = *value.listValue();  // the range must outlive the loop
        array.reserve(size_t(list.size()));
        for (const AnyCodable& element : list)
            array.push_back(jsonValueOf(element));
        return array;
    }
    case AnyCodable::Kind::Map: {
        JsonValue::Object object;
        const AnyCodable::Map map = *value.mapValue();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.emplace_back(it.key(), jsonValueOf(it.value()));
        return object;
    }
    }
    return {};
}

} // namespace

QByteArray nodeConfigJson(const AnyCodable::Map& config)
{
    auto written = writeJson(jsonValueOf(AnyCodable(config)));
    return written ? *written : QByteArrayLiteral("{}");
}

AnyCodable::Map nodeConfigFromJson(const std::optional<QString>& text)
{
    if (!text)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    auto decoded = AnyCodable::fromJson(QJsonValue(document.object()));
    if (!decoded)
        return {};
    return decoded->mapValue().value_or(AnyCodable::Map());
}
