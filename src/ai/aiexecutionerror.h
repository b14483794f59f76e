#pragma once

#include "platform/httpclient.h"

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

// A request that got no reply: the HTTP client's error, passed on unchanged.
class AITransportError : public std::exception {
public:
    explicit AITransportError(HttpError error)
        : m_error(std::move(error)), m_what((httpErrorKindName(m_error.kind) + QStringLiteral(": ") + m_error.message).toUtf8()) { }
    const HttpError& error() const { return m_error; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    HttpError m_error;
    QByteArray m_what;
};

// A reply body that is not JSON (the JSON reader's message), or a request
// body that cannot be written as JSON.
class AIReplyFormatError : public std::exception {
public:
    explicit AIReplyFormatError(const QString& message) : m_what(message.toUtf8()) { }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};
