#include "model/portdefinition.h"
#include "model/jsonfields.h"

#include <array>

namespace {

struct DataTypeInfo {
    PortDataType type;
    const char* raw;
    double red, green, blue;
};

constexpr std::array<DataTypeInfo, 7> dataTypes{{
    {PortDataType::String, "string", 0.55, 0.83, 0.33},
    {PortDataType::Number, "number", 0.35, 0.6, 0.95},
    {PortDataType::Boolean, "boolean", 0.9, 0.35, 0.4},
    {PortDataType::Json, "json", 0.95, 0.75, 0.25},
    {PortDataType::Any, "any", 0.7, 0.7, 0.7},
    {PortDataType::File, "file", 0.8, 0.5, 0.9},
    {PortDataType::Image, "image", 0.95, 0.55, 0.3},
}};

const DataTypeInfo& info(PortDataType type)
{
    return dataTypes[static_cast<size_t>(type)];
}

} // namespace

QString portDirectionRawValue(PortDirection direction)
{
    return direction == PortDirection::Inlet ? QStringLiteral("inlet") : QStringLiteral("outlet");
}

std::optional<PortDirection> portDirectionFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("inlet"))
        return PortDirection::Inlet;
    if (raw == QLatin1String("outlet"))
        return PortDirection::Outlet;
    return std::nullopt;
}

QString portDataTypeRawValue(PortDataType type)
{
    return QString::fromLatin1(info(type).raw);
}

std::optional<PortDataType> portDataTypeFromRawValue(const QString& raw)
{
    for (const DataTypeInfo& entry : dataTypes) {
        if (raw == QLatin1String(entry.raw))
            return entry.type;
    }
    return std::nullopt;
}

const QList<PortDataType>& allPortDataTypes()
{
    static const QList<PortDataType> all = [] {
        QList<PortDataType> list;
        for (const DataTypeInfo& entry : dataTypes)
            list.append(entry.type);
        return list;
    }();
    return all;
}

bool canConnect(PortDataType outlet, PortDataType inlet)
{
    if (inlet == PortDataType::Any || outlet == PortDataType::Any)
        return true;
    if (outlet == inlet)
        return true;
    if (inlet == PortDataType::Json && outlet == PortDataType::String)
        return true;
    if (inlet == PortDataType::String) {
        return outlet == PortDataType::Number || outlet == PortDataType::Boolean
            || outlet == PortDataType::Json || outlet == PortDataType::File;
    }
    return false;
}

QColor portDataTypeColor(PortDataType type)
{
    const DataTypeInfo& entry = info(type);
    return QColor::fromRgbF(float(entry.red), float(entry.green), float(entry.blue), 1.0f);
}

QColor PortDefinition::displayColor() const
{
    return colorOverride.value_or(portDataTypeColor(dataType));
}

JsonValue PortDefinition::toJson() const
{
    return JsonValue(JsonValue::Object{
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("direction"), portDirectionRawValue(direction)},
        {QStringLiteral("dataType"), portDataTypeRawValue(dataType)},
    });
}

std::expected<PortDefinition, JsonDecodeError> PortDefinition::fromJson(const QJsonValue& json)
{
    return fromJson(JsonValue::fromQJsonValue(json));
}

std::expected<PortDefinition, JsonDecodeError> PortDefinition::fromJson(const JsonValue& object)
{
    if (!object.isObject())
        return std::unexpected(JsonDecodeError{QStringLiteral("Expected an object for a port definition")});
    const auto id = JsonFields(object).text(QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    const auto label = JsonFields(object).text(QStringLiteral("label"));
    if (!label)
        return std::unexpected(label.error());
    const auto directionText = JsonFields(object).text(QStringLiteral("direction"));
    if (!directionText)
        return std::unexpected(directionText.error());
    const auto direction = portDirectionFromRawValue(*directionText);
    if (!direction)
        return std::unexpected(JsonDecodeError{QStringLiteral("Unknown port direction \"%1\"").arg(*directionText)});
    const auto dataTypeText = JsonFields(object).text(QStringLiteral("dataType"));
    if (!dataTypeText)
        return std::unexpected(dataTypeText.error());
    const auto dataType = portDataTypeFromRawValue(*dataTypeText);
    if (!dataType)
        return std::unexpected(JsonDecodeError{QStringLiteral("Unknown port data type \"%1\"").arg(*dataTypeText)});
    return PortDefinition{*id, *label, *direction, *dataType, std::nullopt};
}
