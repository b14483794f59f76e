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

std::optional<ExecutionError> ExecutionError::fromTextualForm(const QString& text)
{
    if (text == u"cancelled")
        return cancelled();
    qsizetype at = 0;
    if (readErrorTextLiteral(text, at, u"noExecutor(")) {
        const auto typeID = readQuotedErrorText(text, at);
        if (typeID && readErrorTextLiteral(text, at, u")") && at == text.size())
            return noExecutor(*typeID);
        return std::nullopt;
    }
    at = 0;
    const bool script = readErrorTextLiteral(text, at, u"scriptFailed(");
    if (!script && !readErrorTextLiteral(text, at, u"apiError("))
        return std::nullopt;
    const auto code = readErrorTextNumber(text, at);
    if (!code || !readErrorTextLiteral(text, at, u", "))
        return std::nullopt;
    const auto message = readQuotedErrorText(text, at);
    if (!message || !readErrorTextLiteral(text, at, u")") || at != text.size())
        return std::nullopt;
    return script ? scriptFailed(qint32(*code), *message) : apiError(*code, *message);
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

std::optional<QString> readQuotedErrorText(const QString& text, qsizetype& at)
{
    if (at >= text.size() || text[at] != u'"')
        return std::nullopt;
    QString out;
    for (++at; at < text.size(); ++at) {
        const QChar c = text[at];
        if (c == u'"') {
            ++at;
            return out;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++at >= text.size())
            return std::nullopt;
        switch (text[at].unicode()) {
        case u'"': out += u'"'; break;
        case u'\\': out += u'\\'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'0': out += QChar(0); break;
        case u'u': {
            const qsizetype close = text.indexOf(u'}', at);
            if (at + 1 >= text.size() || text[at + 1] != u'{' || close < 0)
                return std::nullopt;
            bool ok = false;
            const uint code = QStringView(text).mid(at + 2, close - at - 2).toUInt(&ok, 16);
            if (!ok || code > 0xFFFF)
                return std::nullopt;
            out += QChar(char16_t(code));
            at = close;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<qint64> readErrorTextNumber(const QString& text, qsizetype& at)
{
    qsizetype end = at;
    while (end < text.size() && (text[end].isDigit() || (end == at && text[end] == u'-')))
        ++end;
    bool ok = false;
    const qint64 number = QStringView(text).mid(at, end - at).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    at = end;
    return number;
}

bool readErrorTextLiteral(const QString& text, qsizetype& at, QStringView literal)
{
    if (!QStringView(text).mid(at).startsWith(literal))
        return false;
    at += literal.size();
    return true;
}
