#pragma once

#include "ai/aichat.h"
#include "model/anycodable.h"
#include "model/toolarguments.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <stop_token>

// How a tool refuses a call or reports that it failed. The description is what
// the model reads back ("Invalid arguments: Missing required parameter: path").
class AgentToolError : public std::exception {
public:
    enum class Case { invalidArguments, executionFailed, permissionDenied };

    static AgentToolError invalidArguments(const QString& text) { return { Case::invalidArguments, text }; }
    static AgentToolError executionFailed(const QString& text) { return { Case::executionFailed, text }; }
    static AgentToolError permissionDenied(const QString& text) { return { Case::permissionDenied, text }; }

    Case errorCase() const { return m_case; }
    QString text() const { return m_text; }
    QString errorDescription() const;
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const AgentToolError& other) const { return m_case == other.m_case && m_text == other.m_text; }

private:
    AgentToolError(Case errorCase, QString text);
    Case m_case;
    QString m_text;
    QByteArray m_what;
};

// A failure of the system under a tool (a file that cannot be written, a
// transport error), passed on with the system's own description.
class AgentSystemError : public std::exception {
public:
    explicit AgentSystemError(const QString& description) : m_what(description.toUtf8()) { }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// One tool a model may call. Tools are immutable and may run on several
// threads at once; execute() blocks its thread until the work is done, and a
// stop request ends any child process, transfer or wait at once (the call then
// throws ExecutionError::cancelled()).
class AgentTool {
public:
    virtual ~AgentTool() = default;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // A JSON-schema object describing the arguments.
    virtual JsonValue parameters() const = 0;
    // The result text for the model, or throws AgentToolError (or another
    // std::exception whose what() is the system's description).
    virtual QString execute(const ToolArguments& arguments, std::stop_token stop) const = 0;
};

// Tools by name.
using AgentToolCatalog = QMap<QString, std::shared_ptr<const AgentTool>>;

// The argument map of a call from the model's argument text: a JSON object,
// or, failing that, the text with "key = value;" pairs rewritten into JSON.
// Throws AgentToolError::invalidArguments with the text as received.
ToolArguments parseToolArguments(const QString& text);

// The definitions of the named tools, in the order given; names that the
// catalogue does not hold are skipped.
QList<ToolDefinition> toolDefinitions(const QStringList& names, const AgentToolCatalog& catalog);

// A JSON-schema object of one "object" with the given properties (name →
// schema, in order) and required names.
JsonValue objectSchema(JsonValue::Object properties, const QStringList& required);
// One property: "type", "description" and, when given, "enum".
JsonValue propertySchema(const char* type, const QString& description, const QStringList& choices = {});
