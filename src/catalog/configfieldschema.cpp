#include "catalog/configfieldschema.h"
#include "model/jsonfields.h"
#include "model/nodeconfig.h"

#include <QSet>

#include <array>

namespace {

constexpr std::array<const char*, 19> fieldTypeRawValues{
    "text",          "textArea",       "number",        "boolean",      "dropdown",
    "filePath",      "directoryPath",  "codeEditor",    "jsonEditor",   "keyValue",
    "appPicker",     "providerPicker", "modelPicker",   "timerPicker",  "variablePicker",
    "hotkeyRecorder", "renameOperations", "devicePicker", "runFerrowispPicker",
};

// An optional member; missing and null both read as absent.
const JsonValue* present(const JsonValue& object, const char* key)
{
    const JsonValue* value = object.member(QString::fromLatin1(key));
    return value && !value->isNull() ? value : nullptr;
}

} // namespace

QString configFieldTypeRawValue(ConfigFieldType type)
{
    return QString::fromLatin1(fieldTypeRawValues[static_cast<size_t>(type)]);
}

std::optional<ConfigFieldType> configFieldTypeFromRawValue(const QString& raw)
{
    for (size_t i = 0; i < fieldTypeRawValues.size(); ++i) {
        if (raw == QLatin1String(fieldTypeRawValues[i]))
            return static_cast<ConfigFieldType>(i);
    }
    return std::nullopt;
}

const QList<ConfigFieldType>& allConfigFieldTypes()
{
    static const QList<ConfigFieldType> all = [] {
        QList<ConfigFieldType> list;
        for (size_t i = 0; i < fieldTypeRawValues.size(); ++i)
            list.append(static_cast<ConfigFieldType>(i));
        return list;
    }();
    return all;
}

bool VisibilityCondition::holds(const AnyCodable::Map& config) const
{
    const QString current = nodeconfig::text(config, key, QString());
    return (current == value) != negate;
}

JsonValue VisibilityCondition::toJson() const
{
    return JsonValue(JsonValue::Object{
        {QStringLiteral("key"), key},
        {QStringLiteral("value"), value},
        {QStringLiteral("negate"), negate},
    });
}

std::expected<VisibilityCondition, JsonDecodeError> VisibilityCondition::fromJson(const QJsonValue& json)
{
    return fromJson(JsonValue::fromQJsonValue(json));
}

std::expected<VisibilityCondition, JsonDecodeError> VisibilityCondition::fromJson(const JsonValue& object)
{
    if (!object.isObject())
        return std::unexpected(JsonDecodeError{QStringLiteral("Expected an object for a visibility condition")});
    const auto key = JsonFields(object).text(QStringLiteral("key"));
    if (!key)
        return std::unexpected(key.error());
    const auto value = JsonFields(object).text(QStringLiteral("value"));
    if (!value)
        return std::unexpected(value.error());
    const auto negate = JsonFields(object).boolean(QStringLiteral("negate"));
    if (!negate)
        return std::unexpected(negate.error());
    return VisibilityCondition{*key, *value, *negate};
}

JsonValue DropdownOption::toJson() const
{
    return JsonValue(JsonValue::Object{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}});
}

std::expected<DropdownOption, JsonDecodeError> DropdownOption::fromJson(const QJsonValue& json)
{
    return fromJson(JsonValue::fromQJsonValue(json));
}

std::expected<DropdownOption, JsonDecodeError> DropdownOption::fromJson(const JsonValue& object)
{
    if (!object.isObject())
        return std::unexpected(JsonDecodeError{QStringLiteral("Expected an object for a dropdown option")});
    const auto id = JsonFields(object).text(QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    const auto label = JsonFields(object).text(QStringLiteral("label"));
    if (!label)
        return std::unexpected(label.error());
    return DropdownOption{*id, *label};
}

ConfigFieldSchema ConfigFieldSchema::withGroup(const QString& groupName) const
{
    ConfigFieldSchema copy = *this;
    copy.group = groupName;
    return copy;
}

bool ConfigFieldSchema::isVisible(const AnyCodable::Map& config) const
{
    return !visibleWhen || visibleWhen->holds(config);
}

JsonValue ConfigFieldSchema::toJson() const
{
    JsonValue::Object object{
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("fieldType"), configFieldTypeRawValue(fieldType)},
        {QStringLiteral("isSecret"), isSecret},
    };
    if (defaultValue)
        object.emplace_back(QStringLiteral("defaultValue"), defaultValue->toJson());
    if (placeholder)
        object.emplace_back(QStringLiteral("placeholder"), *placeholder);
    if (options) {
        JsonValue::Array array;
        for (const DropdownOption& option : *options)
            array.push_back(option.toJson());
        object.emplace_back(QStringLiteral("options"), std::move(array));
    }
    if (visibleWhen)
        object.emplace_back(QStringLiteral("visibleWhen"), visibleWhen->toJson());
    if (group)
        object.emplace_back(QStringLiteral("group"), *group);
    if (consumes) {
        JsonValue::Array array;
        for (const QString& key : *consumes)
            array.push_back(key);
        object.emplace_back(QStringLiteral("consumes"), std::move(array));
    }
    return JsonValue(std::move(object));
}

std::expected<ConfigFieldSchema, JsonDecodeError> ConfigFieldSchema::fromJson(const QJsonValue& json)
{
    return fromJson(JsonValue::fromQJsonValue(json));
}

std::expected<ConfigFieldSchema, JsonDecodeError> ConfigFieldSchema::fromJson(const JsonValue& object)
{
    if (!object.isObject())
        return std::unexpected(JsonDecodeError{QStringLiteral("Expected an object for a configuration field")});
    ConfigFieldSchema schema;

    const auto id = JsonFields(object).text(QStringLiteral("id"));
    if (!id)
        return std::unexpected(id.error());
    schema.id = *id;
    const auto label = JsonFields(object).text(QStringLiteral("label"));
    if (!label)
        return std::unexpected(label.error());
    schema.label = *label;
    const auto typeText = JsonFields(object).text(QStringLiteral("fieldType"));
    if (!typeText)
        return std::unexpected(typeText.error());
    const auto type = configFieldTypeFromRawValue(*typeText);
    if (!type)
        return std::unexpected(JsonDecodeError{QStringLiteral("Unknown field type \"%1\"").arg(*typeText)});
    schema.fieldType = *type;
    const auto secret = JsonFields(object).boolean(QStringLiteral("isSecret"));
    if (!secret)
        return std::unexpected(secret.error());
    schema.isSecret = *secret;

    if (const JsonValue* value = present(object, "defaultValue"))
        schema.defaultValue = AnyCodable::fromJsonValue(*value);
    if (const JsonValue* value = present(object, "placeholder")) {
        if (!value->isString())
            return std::unexpected(JsonDecodeError{QStringLiteral("Expected text under \"placeholder\"")});
        schema.placeholder = value->toString();
    }
    if (const JsonValue* value = present(object, "options")) {
        if (!value->isArray())
            return std::unexpected(JsonDecodeError{QStringLiteral("Expected a list under \"options\"")});
        QList<DropdownOption> options;
        for (const JsonValue& element : value->toArray()) {
            auto option = DropdownOption::fromJson(element);
            if (!option)
                return std::unexpected(option.error());
            options.append(*option);
        }
        schema.options = options;
    }
    if (const JsonValue* value = present(object, "visibleWhen")) {
        auto condition = VisibilityCondition::fromJson(*value);
        if (!condition)
            return std::unexpected(condition.error());
        schema.visibleWhen = *condition;
    }
    if (const JsonValue* value = present(object, "group")) {
        if (!value->isString())
            return std::unexpected(JsonDecodeError{QStringLiteral("Expected text under \"group\"")});
        schema.group = value->toString();
    }
    if (const JsonValue* value = present(object, "consumes")) {
        if (!value->isArray())
            return std::unexpected(JsonDecodeError{QStringLiteral("Expected a list under \"consumes\"")});
        QStringList keys;
        for (const JsonValue& element : value->toArray()) {
            if (!element.isString())
                return std::unexpected(JsonDecodeError{QStringLiteral("Expected text in \"consumes\"")});
            keys.append(element.toString());
        }
        schema.consumes = keys;
    }
    return schema;
}

ConfigFormLayout configFormLayout(const QList<ConfigFieldSchema>& schema, const AnyCodable::Map& config)
{
    QSet<QString> consumed;
    for (const ConfigFieldSchema& field : schema) {
        if (field.consumes) {
            for (const QString& key : *field.consumes)
                consumed.insert(key);
        }
    }

    ConfigFormLayout layout;
    for (const ConfigFieldSchema& field : schema) {
        if (consumed.contains(field.id))
            continue;
        if (!field.group) {
            if (field.isVisible(config))
                layout.ungrouped.append(field);
            continue;
        }
        // A section takes its place from its first field, shown or not, so
        // sections do not jump around as fields appear and disappear.
        auto section = std::find_if(layout.sections.begin(), layout.sections.end(),
                                    [&](const ConfigFormSection& s) { return s.group == *field.group; });
        if (section == layout.sections.end()) {
            layout.sections.append(ConfigFormSection{*field.group, {}});
            section = layout.sections.end() - 1;
        }
        if (field.isVisible(config))
            section->fields.append(field);
    }
    layout.sections.removeIf([](const ConfigFormSection& s) { return s.fields.isEmpty(); });
    return layout;
}
