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

std::optional<AIExecutionError> AIExecutionError::fromTextualForm(const QString& text)
{
    if (text == u"noProvider")
        return noProvider();
    qsizetype at = 0;
    const auto oneText = [&](QStringView name) -> std::optional<QString> {
        at = 0;
        if (!readErrorTextLiteral(text, at, name) || !readErrorTextLiteral(text, at, u"("))
            return std::nullopt;
        const auto quoted = readQuotedErrorText(text, at);
        if (!quoted || !readErrorTextLiteral(text, at, u")") || at != text.size())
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
    if (readErrorTextLiteral(text, at, u"imageTooLarge(")) {
        const auto bytes = readErrorTextNumber(text, at);
        if (bytes && readErrorTextLiteral(text, at, u", ")) {
            const auto limit = readErrorTextNumber(text, at);
            if (limit && readErrorTextLiteral(text, at, u")") && at == text.size())
                return imageTooLarge(*bytes, *limit);
        }
    }
    return std::nullopt;
}

QString failureDisplayText(const QString& failure)
{
    if (const auto error = AIExecutionError::fromTextualForm(failure))
        return error->errorDescription();
    if (const auto error = ExecutionError::fromTextualForm(failure))
        return error->errorDescription();
    return failure;
}
