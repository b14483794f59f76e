#include "ai/jsonschemavalidator.h"

namespace {

const JsonValue* schemaMember(const JsonValue::Object& schema, const QString& key)
{
    for (const auto& [name, value] : schema)
        if (name == key)
            return &value;
    return nullptr;
}

// The "required" names, or none when the value is not a list of texts only.
std::optional<QStringList> requiredNames(const JsonValue::Object& schema)
{
    const JsonValue* required = schemaMember(schema, QStringLiteral("required"));
    if (!required || !required->isArray())
        return std::nullopt;
    QStringList names;
    for (const JsonValue& element : required->toArray()) {
        if (!element.isString())
            return std::nullopt;
        names << element.toString();
    }
    return names;
}

} // namespace

bool JSONSchemaValidator::valueMatches(const JsonValue& value, const QString& type)
{
    if (type == QLatin1String("string"))
        return value.isString();
    if (type == QLatin1String("number"))
        return value.isNumber();
    if (type == QLatin1String("boolean"))
        return value.isBool();
    if (type == QLatin1String("array"))
        return value.isArray();
    if (type == QLatin1String("object"))
        return value.isObject();
    return true;
}

std::optional<QString> JSONSchemaValidator::validate(const QString& reply, const JsonValue::Object& schema)
{
    const std::expected<JsonValue, QString> parsed = parseJson(reply.toUtf8());
    if (!parsed || !parsed->isObject())
        return QStringLiteral("Response is not valid JSON object");
    const JsonValue& object = *parsed;

    if (const std::optional<QStringList> required = requiredNames(schema)) {
        for (const QString& name : *required)
            if (!object.member(name))
                return QStringLiteral("Missing required key: \"%1\"").arg(name);
    }

    const JsonValue* properties = schemaMember(schema, QStringLiteral("properties"));
    if (!properties || !properties->isObject())
        return std::nullopt;
    for (const auto& [name, propertySchema] : properties->toObject()) {
        const JsonValue* type = propertySchema.member(QStringLiteral("type"));
        if (!type || !type->isString())
            continue;
        const JsonValue* value = object.member(name);
        if (value && !valueMatches(*value, type->toString()))
            return QStringLiteral("Key \"%1\" expected type \"%2\"").arg(name, type->toString());
    }
    return std::nullopt;
}
