#pragma once

#include "model/anycodable.h"
#include "model/jsondecodeerror.h"
#include "model/jsonwriter.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// Which editor the inspector shows for a configuration field, and so what
// kind of value it stores. Raw values equal the case names ("text",
// "textArea", ... "runFerrowispPicker"), in this declaration order.
enum class ConfigFieldType {
    Text,
    TextArea,
    Number,
    Boolean,
    Dropdown,
    FilePath,
    DirectoryPath,
    CodeEditor,
    JsonEditor,
    KeyValue,
    AppPicker,
    ProviderPicker,
    ModelPicker,
    TimerPicker,
    VariablePicker,
    HotkeyRecorder,
    RenameOperations,
    DevicePicker,
    RunFerrowispPicker,
};

QString configFieldTypeRawValue(ConfigFieldType type);
std::optional<ConfigFieldType> configFieldTypeFromRawValue(const QString& raw);
const QList<ConfigFieldType>& allConfigFieldTypes();

// A field is shown only while the text under `key` equals `value` (or, with
// `negate`, while it does not).
struct VisibilityCondition {
    QString key;
    QString value;
    bool negate = false;

    // The value under `key` counts only when it is text; anything else
    // (missing, a number, a boolean, a container) counts as the empty text.
    bool holds(const AnyCodable::Map& config) const;

    JsonValue toJson() const;
    [[nodiscard]] static std::expected<VisibilityCondition, JsonDecodeError> fromJson(const JsonValue& json);
    [[nodiscard]] static std::expected<VisibilityCondition, JsonDecodeError> fromJson(const QJsonValue& json);

    bool operator==(const VisibilityCondition&) const = default;
};

// One choice of a dropdown field: `id` is what the configuration stores.
struct DropdownOption {
    QString id;
    QString label;

    JsonValue toJson() const;
    [[nodiscard]] static std::expected<DropdownOption, JsonDecodeError> fromJson(const JsonValue& json);
    [[nodiscard]] static std::expected<DropdownOption, JsonDecodeError> fromJson(const QJsonValue& json);

    bool operator==(const DropdownOption&) const = default;
};

// One configuration field of a node type: the key it edits, its editor, its
// default, and when and where the inspector shows it. Several fields of one
// schema may share a key (each shown under a different condition); they all
// read and write the one configuration value.
struct ConfigFieldSchema {
    QString id;
    QString label;
    ConfigFieldType fieldType = ConfigFieldType::Text;
    // Absent: a new node leaves the key unset.
    std::optional<AnyCodable> defaultValue;
    // Grey hint of empty text editors; for a model picker, the configuration
    // key of the field that selects the provider.
    std::optional<QString> placeholder;
    std::optional<QList<DropdownOption>> options;
    std::optional<VisibilityCondition> visibleWhen;
    // The inspector section the field belongs to.
    std::optional<QString> group;
    // Keys whose values this field's editor also handles; they get no field
    // of their own.
    std::optional<QStringList> consumes;
    // The value is a credential (password, token, key).
    bool isSecret = false;

    // A copy in the named section, replacing any section it had.
    ConfigFieldSchema withGroup(const QString& groupName) const;

    // Shown for a node with this configuration: always without a condition.
    bool isVisible(const AnyCodable::Map& config) const;

    // Writes "id", "label", "fieldType" and "isSecret" always, the optional
    // members only when present ("defaultValue", "placeholder", "options",
    // "visibleWhen", "group", "consumes"), in that order.
    JsonValue toJson() const;
    // "id", "label", "fieldType" and "isSecret" are required; an optional
    // member that is missing or null is absent.
    [[nodiscard]] static std::expected<ConfigFieldSchema, JsonDecodeError> fromJson(const JsonValue& json);
    [[nodiscard]] static std::expected<ConfigFieldSchema, JsonDecodeError> fromJson(const QJsonValue& json);

    // Field by field; defaults compare by content, containers included.
    bool operator==(const ConfigFieldSchema&) const = default;
};

// The configuration form the inspector builds from a schema: fields whose key
// another field consumes are left out; the rest without a section come first,
// in schema order, then one section per group name, ordered by where each
// group first appears; hidden fields are dropped everywhere.
struct ConfigFormSection {
    QString group;
    QList<ConfigFieldSchema> fields;

    bool operator==(const ConfigFormSection&) const = default;
};

struct ConfigFormLayout {
    QList<ConfigFieldSchema> ungrouped;
    QList<ConfigFormSection> sections;

    bool operator==(const ConfigFormLayout&) const = default;
};

ConfigFormLayout configFormLayout(const QList<ConfigFieldSchema>& schema, const AnyCodable::Map& config);
