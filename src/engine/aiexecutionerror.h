#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The error of the AI side: failures at the provider and the AI nodes' own
// failures that a user must act on.
class AIExecutionError : public std::exception {
public:
    enum class Case { apiError, schemaValidationFailed, modelLacksVision, imageTooLarge, noProvider };

    // `status` is the HTTP status of the reply that failed, when there was one,
    // so the retry rule can read it beside the message.
    static AIExecutionError apiError(const QString& message, std::optional<int> status = std::nullopt);
    static AIExecutionError schemaValidationFailed(const QString& message);
    static AIExecutionError modelLacksVision(const QString& model);
    static AIExecutionError imageTooLarge(qint64 bytes, qint64 limit);
    static AIExecutionError noProvider();

    Case errorCase() const { return m_case; }
    QString message() const { return m_text; }
    std::optional<int> httpStatus() const { return m_status; }
    QString errorDescription() const;
    // The case name and its text, as run records show it: apiError("…").
    QString textualForm() const;
    // The error whose textualForm() is `text`; nothing for any other text.
    static std::optional<AIExecutionError> fromTextualForm(const QString& text);

    bool operator==(const AIExecutionError& other) const
    {
        return m_case == other.m_case && m_text == other.m_text && m_bytes == other.m_bytes && m_limit == other.m_limit
            && m_status == other.m_status;
    }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    AIExecutionError(Case errorCase, QString text, qint64 a = 0, qint64 b = 0);
    Case m_case;
    QString m_text;
    qint64 m_bytes = 0;
    qint64 m_limit = 0;
    std::optional<int> m_status;
    QByteArray m_what;
};

// The text a person reads for a node's failure text: a record keeps the
// error's textual form (apiError("HTTP 500: …"), scriptFailed(1, "…")),
// which is shown as its sentence ("AI API error: HTTP 500: …", "Script
// failed (exit 1): …"); any other text as it is.
QString failureDisplayText(const QString& failure);
