#pragma once

#include "engine/aiexecutionerror.h"
#include "platform/httpclient.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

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
