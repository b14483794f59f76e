#include "engine/aiexecutionerror.h"

#include "engine/executionerror.h"

AIExecutionError::AIExecutionError(Case errorCase, QString text, qint64 a, qint64 b)
    : m_case(errorCase), m_text(std::move(text)), m_bytes(a), m_limit(b)
{
    m_what = errorDescription().toUtf8();
}

AIExecutionError AIExecutionError::apiError(const QString& message, std::optional<int> status)
{
    AIExecutionError error(Case::apiError, message);
    error.m_status = status;
    return error;
}

AIExecutionError AIExecutionError::schemaValidationFailed(const QString& message)
{
    return AIExecutionError(Case::schemaValidationFailed, message);
}

AIExecutionError AIExecutionError::modelLacksVision(const QString& model)
{
    return AIExecutionError(Case::modelLacksVision, model);
}

AIExecutionError AIExecutionError::imageTooLarge(qint64 bytes, qint64 limit)
{
    return AIExecutionError(Case::imageTooLarge, QString(), bytes, limit);
}

AIExecutionError AIExecutionError::noProvider()
{
    return AIExecutionError(Case::noProvider, QString());
}

QString AIExecutionError::errorDescription() const
{
    switch (m_case) {
    case Case::apiError:
        return QStringLiteral("AI API error: ") + m_text;
    case Case::schemaValidationFailed:
        return QStringLiteral("AI output failed schema validation after all retries: ") + m_text;
    case Case::modelLacksVision:
        return QStringLiteral("Model `") + m_text
            + QStringLiteral("` does not support image input \u2014 pick a vision-capable model.");
    case Case::imageTooLarge:
        return QStringLiteral("Image is too large (%1 bytes, limit %2 bytes). Use a smaller image.").arg(m_bytes).arg(m_limit);
    case Case::noProvider:
        return QStringLiteral("No AI provider configured. Add one in Settings > AI Providers.");
    }
    return QString();
}

QString AIExecutionError::textualForm() const
{
    switch (m_case) {
    case Case::apiError:
        return QStringLiteral("apiError(") + quotedErrorText(m_text) + u')';
    case Case::schemaValidationFailed:
        return QStringLiteral("schemaValidationFailed(") + quotedErrorText(m_text) + u')';
    case Case::modelLacksVision:
        return QStringLiteral("modelLacksVision(") + quotedErrorText(m_text) + u')';
    case Case::imageTooLarge:
        return QStringLiteral("imageTooLarge(%1, %2)").arg(m_bytes).arg(m_limit);
    case Case::noProvider:
        return QStringLiteral("noProvider");
    }
    return QString();
}

namespace {

// Reads one argument of a textual form at `at`: a quoted text (the escapes
// quotedErrorText writes undone) or a whole number. Moves `at` past it.
std::optional<QString> readQuoted(const QString& text, qsizetype& at)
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

std::optional<qint64> readNumber(const QString& text, qsizetype& at)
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

bool readLiteral(const QString& text, qsizetype& at, QStringView literal)
{
    if (!QStringView(text).mid(at).startsWith(literal))
        return false;
    at += literal.size();
    return true;
}

} // namespace

std::optional<AIExecutionError> AIExecutionError::fromTextualForm(const QString& text)
{
    if (text == u"noProvider")
        return noProvider();
    qsizetype at = 0;
    const auto oneText = [&](QStringView name) -> std::optional<QString> {
        at = 0;
        if (!readLiteral(text, at, name) || !readLiteral(text, at, u"("))
            return std::nullopt;
        const auto quoted = readQuoted(text, at);
        if (!quoted || !readLiteral(text, at, u")") || at != text.size())
            return std::nullopt;
        return quoted;
    };
    if (const auto message = oneText(u"apiError"))
        return apiError(*message);
    if (const auto message = oneText(u"schemaValidationFailed"))
        return schemaValidationFailed(*message);
    if (const auto model = oneText(u"modelLacksVision"))
        return modelLacksVision(*model);
    at = 0;
    if (readLiteral(text, at, u"imageTooLarge(")) {
        const auto bytes = readNumber(text, at);
        if (bytes && readLiteral(text, at, u", ")) {
            const auto limit = readNumber(text, at);
            if (limit && readLiteral(text, at, u")") && at == text.size())
                return imageTooLarge(*bytes, *limit);
        }
    }
    return std::nullopt;
}

namespace {

// The node errors' textual forms (ExecutionError::textualForm) read back.
std::optional<ExecutionError> executionErrorFromTextualForm(const QString& text)
{
    if (text == u"cancelled")
        return ExecutionError::cancelled();
    qsizetype at = 0;
    if (readLiteral(text, at, u"noExecutor(")) {
        const auto typeID = readQuoted(text, at);
        if (typeID && readLiteral(text, at, u")") && at == text.size())
            return ExecutionError::noExecutor(*typeID);
        return std::nullopt;
    }
    at = 0;
    const bool script = readLiteral(text, at, u"scriptFailed(");
    if (!script && !readLiteral(text, at, u"apiError("))
        return std::nullopt;
    const auto code = readNumber(text, at);
    if (!code || !readLiteral(text, at, u", "))
        return std::nullopt;
    const auto message = readQuoted(text, at);
    if (!message || !readLiteral(text, at, u")") || at != text.size())
        return std::nullopt;
    return script ? ExecutionError::scriptFailed(qint32(*code), *message) : ExecutionError::apiError(*code, *message);
}

}  // namespace

QString failureDisplayText(const QString& failure)
{
    if (const auto error = AIExecutionError::fromTextualForm(failure))
        return error->errorDescription();
    if (const auto error = executionErrorFromTextualForm(failure))
        return error->errorDescription();
    return failure;
}
