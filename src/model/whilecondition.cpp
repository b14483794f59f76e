#include "model/whilecondition.h"

#include "model/templateresolver.h"

const QRegularExpression& WhileCondition::placeholderExpression()
{
    return placeholderRegularExpression();
}

QString WhileCondition::renderPlaceholders(const QString& text, const Payload& payload)
{
    return renderPayloadPlaceholders(text, payload);
}

bool WhileCondition::evaluateWhileCondition(const Payload& payload) const
{
    const QString actual = textAtPath(payload, field);
    const QString expected = renderPlaceholders(value, payload);
    // Canonical equivalence: a precomposed letter equals its decomposed form.
    const bool equal = actual == expected
        || actual.normalized(QString::NormalizationForm_D) == expected.normalized(QString::NormalizationForm_D);
    return mode == WhileConditionMode::until ? equal : !equal;
}
