#include "engine/aiexecutionerror.h"

#include "engine/executionerror.h"

AIExecutionError::AIExecutionError(Case errorCase, const QString& message)
    : m_case(errorCase), m_message(message), m_what(errorDescription().toUtf8())
{
}

QString AIExecutionError::errorDescription() const
{
    return QStringLiteral("AI API error: ") + m_message;
}

QString AIExecutionError::textualForm() const
{
    return QStringLiteral("apiError(") + quotedErrorText(m_message) + u')';
}
