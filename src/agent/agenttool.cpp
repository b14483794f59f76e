#include "agent/agenttool.h"

#include <QRegularExpression>


AgentToolError::AgentToolError(Case errorCase, QString text)
    : m_case(errorCase), m_text(std::move(text)), m_what(errorDescription().toUtf8())
{
}

QString AgentToolError::errorDescription() const
{
    switch (m_case) {
    case Case::invalidArguments: return QStringLiteral("Invalid arguments: ") + m_text;
    case Case::executionFailed: return QStringLiteral("Tool failed: ") + m_text;
    case Case::permissionDenied: return QStringLiteral("Permission denied: ") + m_text;
    }
    return m_text;
}

namespace {

std::optional<ToolArguments> objectFromText(const QString& text)
{
    const auto parsed = AnyCodable::fromJsonText(text.toUtf8());
    if (!parsed || parsed->kind() != AnyCodable::Kind::Map)
        return std::nullopt;
    return parsed->mapValue();
}

} // namespace

ToolArguments parseToolArguments(const QString& text)
{
    if (auto map = objectFromText(text))
        return *map;

    // Models sometimes write "{path = "/tmp/a"; recursive = true;}": quote the
    // keys, turn the semicolons into commas and drop a trailing comma.
    static const QRegularExpression assignment(QStringLiteral("(\\w+)\\s*=\\s*"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression trailingComma(QStringLiteral(",\\s*\\}"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    QString rewritten = text;
    rewritten.replace(assignment, QStringLiteral("\"\\1\": "));
    rewritten.replace(QLatin1Char(';'), QLatin1Char(','));
    rewritten.replace(trailingComma, QStringLiteral("}"));
    if (auto map = objectFromText(rewritten))
        return *map;
    throw AgentToolError::invalidArguments(QStringLiteral("Could not parse arguments JSON: ") + text);
}

QList<ToolDefinition> toolDefinitions(const QStringList& names, const AgentToolCatalog& catalog)
{
    QList<ToolDefinition> definitions;
    for (const QString& name : names) {
        const auto found = catalog.constFind(name);
        if (found == catalog.cend())
            continue;
        const AgentTool& tool = **found;
        definitions.append(ToolDefinition { tool.name(), tool.description(), tool.parameters() });
    }
    return definitions;
}

JsonValue objectSchema(JsonValue::Object properties, const QStringList& required)
{
    JsonValue::Array requiredNames;
    for (const QString& name : required)
        requiredNames.emplace_back(name);
    return JsonValue(JsonValue::Object {
        { QStringLiteral("type"), JsonValue("object") },
        { QStringLiteral("properties"), JsonValue(std::move(properties)) },
        { QStringLiteral("required"), JsonValue(std::move(requiredNames)) },
    });
}

JsonValue propertySchema(const char* type, const QString& description, const QStringList& choices)
{
    JsonValue::Object schema { { QStringLiteral("type"), JsonValue(type) } };
    if (!choices.isEmpty()) {
        JsonValue::Array values;
        for (const QString& choice : choices)
            values.emplace_back(choice);
        schema.emplace_back(QStringLiteral("enum"), JsonValue(std::move(values)));
    }
    schema.emplace_back(QStringLiteral("description"), JsonValue(description));
    return JsonValue(std::move(schema));
}
