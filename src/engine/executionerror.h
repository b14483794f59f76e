#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <exception>
#include <optional>

// The error that node executors and the engine raise when a node cannot do its
// work. Executors throw it; the engine catches it in the node step and records
// textualForm() as the node's failure text. errorDescription() is the readable
// sentence a caller shows when it asks for a description.
class ExecutionError : public std::exception {
public:
    enum class Case { NoExecutor, ScriptFailed, ApiError, Cancelled };

    static ExecutionError noExecutor(const QString& typeID);
    static ExecutionError scriptFailed(qint32 exitCode, const QString& message);
    static ExecutionError apiError(qint64 statusCode, const QString& message);
    static ExecutionError cancelled();

    Case errorCase() const { return m_case; }
    // The node type id of noExecutor.
    QString typeID() const { return m_case == Case::NoExecutor ? m_text : QString(); }
    // The exit code of scriptFailed.
    qint32 exitCode() const { return m_case == Case::ScriptFailed ? qint32(m_code) : 0; }
    // The status code of apiError.
    qint64 statusCode() const { return m_case == Case::ApiError ? m_code : 0; }
    // The message of scriptFailed and apiError.
    QString message() const;

    // "No executor for node type: …", "Script failed (exit N): …",
    // "API error (N): …", "Execution cancelled".
    QString errorDescription() const;

    // The case name, followed for a case with values by the values in
    // parentheses: numbers in decimal, texts quoted with quotes, backslashes and
    // control characters escaped. This is the failed node's text.
    QString textualForm() const;
    // The error whose textualForm() is `text`; nothing for any other text.
    static std::optional<ExecutionError> fromTextualForm(const QString& text);

    // The description, so a generic std::exception handler still reads well.
    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const ExecutionError& other) const
    {
        return m_case == other.m_case && m_code == other.m_code && m_text == other.m_text;
    }

private:
    ExecutionError(Case errorCase, qint64 code, const QString& text);

    Case m_case;
    qint64 m_code = 0;
    QString m_text;        // type id or message
    QByteArray m_what;     // UTF-8 description kept alive for what()
};

// A text as a quoted literal: inner double quotes, backslashes and control
// characters escaped by a backslash, the way a value is printed in an error's
// textual form.
QString quotedErrorText(const QString& text);

// Readers of a textual form's pieces, for the errors that read theirs back.
// Each reads at `at` in `text` and moves `at` past what it read: a quoted text
// as quotedErrorText writes it (its escapes undone), a whole number, or the
// given literal.
std::optional<QString> readQuotedErrorText(const QString& text, qsizetype& at);
std::optional<qint64> readErrorTextNumber(const QString& text, qsizetype& at);
bool readErrorTextLiteral(const QString& text, qsizetype& at, QStringView literal);
