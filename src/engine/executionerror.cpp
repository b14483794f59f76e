#include "engine/executionerror.h"

ExecutionError::ExecutionError(Case errorCase, qint64 code, const QString& text)
    : m_case(errorCase), m_code(code), m_text(text), m_what(errorDescription().toUtf8())
{
}

ExecutionError ExecutionError::noExecutor(const QString& typeID)
{
    return ExecutionError(Case::NoExecutor, 0, typeID);
}

ExecutionError ExecutionError::scriptFailed(qint32 exitCode, const QString& message)
{
    return ExecutionError(Case::ScriptFailed, exitCode, message);
}

ExecutionError ExecutionError::apiError(qint64 statusCode, const QString& message)
{
    return ExecutionError(Case::ApiError, statusCode, message);
}

ExecutionError ExecutionError::cancelled()
{
    return ExecutionError(Case::Cancelled, 0, QString());
}

QString ExecutionError::message() const
{
    return (m_case == Case::ScriptFailed || m_case == Case::ApiError) ? m_text : QString();
}

QString ExecutionError::errorDescription() const
{
    switch (m_case) {
    case Case::NoExecutor:
        return QStringLiteral("No executor for node type: ") + m_text;
    case Case::ScriptFailed:
        return QStringLiteral("Script failed (exit %1): ").arg(m_code) + m_text;
    case Case::ApiError:
        return QStringLiteral("API error (%1): ").arg(m_code) + m_text;
    case Case::Cancelled:
        return QStringLiteral("Execution cancelled");
    }
    return QString();
}

QString ExecutionError::textualForm() const
{
    switch (m_case) {
    case Case::NoExecutor:
        return QStringLiteral("noExecutor(") + quotedErrorText(m_text) + u')';
    case Case::ScriptFailed:
        return QStringLiteral("scriptFailed(%1, ").arg(m_code) + quotedErrorText(m_text) + u')';
    case Case::ApiError:
        return QStringLiteral("apiError(%1, ").arg(m_code) + quotedErrorText(m_text) + u')';
    case Case::Cancelled:
        return QStringLiteral("cancelled");
    }
    return QString();
}

QString quotedErrorText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        case u'\0': out += QStringLiteral("\\0"); break;
        default:
            if (u < 0x20 || u == 0x7F)
                out += QStringLiteral("\\u{%1}").arg(uint(u), 0, 16);
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}
