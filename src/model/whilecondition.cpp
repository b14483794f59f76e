#include "model/whilecondition.h"

#include "model/templateresolver.h"

namespace {

QString textAtPath(const Payload& payload, const QString& path)
{
    const std::optional<PayloadValue> value = payload.valueAtPath(path);
    if (!value)
        return {};
    return value->stringValue().value_or(QString());
}

} // namespace

const QRegularExpression& WhileCondition::placeholderExpression()
{
    return placeholderRegularExpression();
}

QString WhileCondition::renderPlaceholders(const QString& text, const Payload& payload)
{
    if (!text.contains(QLatin1String("{{")))
        return text;
    return replacePlaceholders(text, placeholderExpression(), [&payload](QStringView inner) {
        return textAtPath(payload, trimmedPlaceholderPath(inner));
    });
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
