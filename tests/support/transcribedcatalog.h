#pragma once

// Compares built-in node types against rows transcribed by hand. Both sides are
// rendered into one line of text per port and per field, so a mismatch shows
// as a readable diff of exactly the part that differs.
//
// Notation of the rows: defaults "s:text", "b:true", "d:60" (double), "i:10"
// (integer); options "id: label" joined by "; "; shownWhen "key=value" or
// "key!=value"; a "*" in a placeholder stands for text the catalogue may choose.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetypedefinition.h"
#include "catalog/nodetyperegistry.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct TranscribedPort {
    const char* id;
    const char* label;
    const char* direction;
    const char* dataType;
    const char* color = nullptr; // "r,g,b,a" of the colour override
};

struct TranscribedField {
    const char* key;
    const char* label;
    const char* type;
    const char* def = nullptr;
    const char* placeholder = nullptr;
    const char* options = nullptr;
    const char* shownWhen = nullptr;
    const char* group = nullptr;
    bool secret = false;
    const char* consumes = nullptr; // keys joined by ","
};

// A configuration (one key, or empty with a null key) that must give a hint on
// `fieldID`; a null `fieldID` means the type has no hint function at all.
struct TranscribedHintProbe {
    const char* key = nullptr;
    const char* value = nullptr;
    const char* fieldID = nullptr;
};

struct TranscribedType {
    int place; // 1-based position in the registration order
    const char* id;
    const char* category;
    const char* name;
    const char* icon;
    std::vector<TranscribedPort> ports;
    const char* passthrough; // null: none
    std::vector<TranscribedField> fields;
    const char* outputs; // output variable keys joined by " "
    bool destructive = false;
    TranscribedHintProbe hint = {};
};

// GoogleTest names the failing row by its id instead of dumping its bytes.
inline void PrintTo(const TranscribedType& row, std::ostream* os)
{
    *os << row.id;
}

inline QString transcribedText(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

inline AnyCodable transcribedValue(const char* notation)
{
    const QString text = QString::fromUtf8(notation);
    const QString body = text.mid(2);
    if (text.startsWith("b:"))
        return AnyCodable(body == "true");
    if (text.startsWith("i:"))
        return AnyCodable(body.toLongLong());
    if (text.startsWith("d:"))
        return AnyCodable(body.toDouble());
    return AnyCodable(body);
}

inline QString renderedValue(const AnyCodable& value)
{
    switch (value.kind()) {
    case AnyCodable::Kind::String: return "s:" + *value.stringValue();
    case AnyCodable::Kind::Boolean: return *value.boolValue() ? "b:true" : "b:false";
    case AnyCodable::Kind::Integer: return "i:" + QString::number(*value.intValue());
    case AnyCodable::Kind::Double: return "d:" + QString::number(*value.doubleValue(), 'g', 15);
    default: return "?:" + value.description();
    }
}

inline std::string renderedPort(const PortDefinition& port)
{
    QString color = "-";
    if (port.colorOverride) {
        const QColor& c = *port.colorOverride;
        color = QStringList{QString::number(c.redF(), 'g', 4), QString::number(c.greenF(), 'g', 4),
                            QString::number(c.blueF(), 'g', 4), QString::number(c.alphaF(), 'g', 4)}
                    .join(',');
    }
    return QStringList{port.id, port.label, portDirectionRawValue(port.direction),
                       portDataTypeRawValue(port.dataType), color}
        .join(" | ")
        .toStdString();
}

inline std::string renderedPort(const TranscribedPort& port)
{
    return QStringList{transcribedText(port.id), transcribedText(port.label), transcribedText(port.direction),
                       transcribedText(port.dataType), port.color ? transcribedText(port.color) : "-"}
        .join(" | ")
        .toStdString();
}

inline std::string renderedField(const ConfigFieldSchema& field)
{
    QStringList options;
    for (const DropdownOption& option : field.options.value_or(QList<DropdownOption>{}))
        options << option.id + ": " + option.label;
    QString when = "-";
    if (field.visibleWhen)
        when = field.visibleWhen->key + (field.visibleWhen->negate ? "!=" : "=") + field.visibleWhen->value;
    return QStringList{field.id,
                       field.label,
                       configFieldTypeRawValue(field.fieldType),
                       "def=" + (field.defaultValue ? renderedValue(*field.defaultValue) : "-"),
                       "ph=" + field.placeholder.value_or("-"),
                       "opts=" + (field.options ? options.join("; ") : "-"),
                       "when=" + when,
                       "group=" + field.group.value_or("-"),
                       field.isSecret ? "secret" : "plain",
                       "consumes=" + (field.consumes ? field.consumes->join(',') : "-")}
        .join(" | ")
        .toStdString();
}

// `actualPlaceholder` fills a "*" in the transcribed placeholder when the
// rest of it matches.
inline std::string renderedField(const TranscribedField& field, const std::optional<QString>& actualPlaceholder)
{
    QString placeholder = field.placeholder ? transcribedText(field.placeholder) : "-";
    if (placeholder.contains('*') && actualPlaceholder) {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(placeholder).replace("\\*", ".+")));
        if (pattern.match(*actualPlaceholder).hasMatch())
            placeholder = *actualPlaceholder;
    }
    return QStringList{transcribedText(field.key),
                       transcribedText(field.label),
                       transcribedText(field.type),
                       "def=" + (field.def ? renderedValue(transcribedValue(field.def)) : "-"),
                       "ph=" + placeholder,
                       "opts=" + (field.options ? transcribedText(field.options) : "-"),
                       "when=" + (field.shownWhen ? transcribedText(field.shownWhen) : "-"),
                       "group=" + (field.group ? transcribedText(field.group) : "-"),
                       field.secret ? "secret" : "plain",
                       "consumes=" + (field.consumes ? transcribedText(field.consumes) : "-")}
        .join(" | ")
        .toStdString();
}

// One registry filled by the real registration, shared by the fixture tests.
inline const NodeTypeRegistry& transcribedBuiltInRegistry()
{
    static NodeTypeRegistry* registry = [] {
        auto* made = new NodeTypeRegistry;
        registerBuiltInNodeTypes(*made);
        return made;
    }();
    return *registry;
}

inline void expectMatchesTranscription(const TranscribedType& row)
{
    SCOPED_TRACE(row.id);
    const std::optional<NodeTypeDefinition> found = transcribedBuiltInRegistry().definition(row.id);
    ASSERT_TRUE(found.has_value()) << "not registered";
    const NodeTypeDefinition& type = *found;

    EXPECT_EQ(nodeCategoryRawValue(type.category).toStdString(), row.category);
    EXPECT_EQ(type.name.toStdString(), row.name);
    EXPECT_EQ(type.icon.toStdString(), row.icon);
    EXPECT_FALSE(type.description.isEmpty());

    std::vector<std::string> actualPorts, expectedPorts;
    for (const PortDefinition& port : type.ports)
        actualPorts.push_back(renderedPort(port));
    for (const TranscribedPort& port : row.ports)
        expectedPorts.push_back(renderedPort(port));
    EXPECT_EQ(actualPorts, expectedPorts);
    EXPECT_EQ(type.passthroughOutletID.value_or("-").toStdString(), row.passthrough ? row.passthrough : "-");

    std::vector<std::string> actualFields, expectedFields;
    for (const ConfigFieldSchema& field : type.configSchema)
        actualFields.push_back(renderedField(field));
    for (qsizetype i = 0; i < qsizetype(row.fields.size()); ++i) {
        const std::optional<QString> actualPlaceholder =
            i < type.configSchema.size() ? type.configSchema[i].placeholder : std::nullopt;
        expectedFields.push_back(renderedField(row.fields[i], actualPlaceholder));
    }
    EXPECT_EQ(actualFields, expectedFields);

    QStringList outputs;
    for (const PayloadVariable& variable : type.outputVariables) {
        outputs << variable.key;
        EXPECT_FALSE(variable.description.isEmpty()) << variable.key.toStdString();
    }
    EXPECT_EQ(outputs.join(' ').toStdString(), row.outputs);

    EXPECT_FALSE(type.systemDependency.has_value());
    EXPECT_EQ(type.isDestructive, row.destructive);
    if (!row.hint.fieldID) {
        EXPECT_FALSE(bool(type.destructiveHint)) << "unexpected hint function";
        return;
    }
    ASSERT_TRUE(bool(type.destructiveHint)) << "hint function missing";
    AnyCodable::Map config;
    if (row.hint.key)
        config.insert(row.hint.key, transcribedValue(row.hint.value));
    const std::optional<DestructiveHint> hint = type.destructiveHint(config);
    ASSERT_TRUE(hint.has_value()) << "no hint for the probe configuration";
    EXPECT_EQ(hint->fieldID.value_or("-").toStdString(), row.hint.fieldID);
}

inline void expectTranscribedPlaces(const std::vector<TranscribedType>& rows)
{
    const QList<NodeTypeDefinition> ordered = builtInNodeTypes();
    for (const TranscribedType& row : rows) {
        qsizetype place = 0;
        for (qsizetype i = 0; i < ordered.size(); ++i) {
            if (ordered[i].id == QLatin1String(row.id))
                place = i + 1;
        }
        EXPECT_EQ(place, row.place) << row.id;
    }
}

inline std::string transcribedTestName(const TranscribedType& row)
{
    return QString::fromUtf8(row.id).replace('.', '_').toStdString();
}
