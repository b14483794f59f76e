#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The error of the AI side of the system. Only the case that executors below
// the AI services raise is here so far: `apiError`, one message text, which
// the timer node also uses for its own failures. The engine records a thrown
// one by its textual form, like every error an executor throws.
class AIExecutionError : public std::exception {
public:
    enum class Case { ApiError };

    static AIExecutionError apiError(const QString& message) { return AIExecutionError(Case::ApiError, message); }

    Case errorCase() const { return m_case; }
    QString message() const { return m_message; }

    // "AI API error: " followed by the message.
    QString errorDescription() const;
    // The case name and its value: apiError("…").
    QString textualForm() const;

    const char* what() const noexcept override { return m_what.constData(); }

    bool operator==(const AIExecutionError& other) const
    {
        return m_case == other.m_case && m_message == other.m_message;
    }

private:
    AIExecutionError(Case errorCase, const QString& message);

    Case m_case;
    QString m_message;
    QByteArray m_what;
};
