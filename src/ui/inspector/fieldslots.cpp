#include "ui/inspector/fieldslots.h"

#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldframe.h"
#include "ui/inspector-kit/inspectorstyle.h"

#include <QVBoxLayout>

AnyCodable FieldContext::currentValue() const
{
    if (node) {
        const auto it = node->config().constFind(schema.id);
        if (it != node->config().constEnd())
            return *it;
    }
    if (schema.defaultValue)
        return *schema.defaultValue;
    return AnyCodable(QString());
}

QString FieldContext::textValue() const
{
    return currentValue().stringValue().value_or(QString());
}

double FieldContext::numberValue() const
{
    return currentValue().doubleValue().value_or(0.0);
}

bool FieldContext::boolValue() const
{
    return currentValue().boolValue().value_or(false);
}

void FieldContext::write(const AnyCodable& value) const
{
    if (workflowVM && node)
        workflowVM->updateNodeConfig(node->id(), schema.id, value);
}

// --- rows ---

FieldRow::FieldRow(FieldContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("fieldRow:") + m_context.schema.id);
}

void FieldRow::refresh()
{
}

void FieldRow::setVariables(const QList<PayloadVariable>& variables)
{
    m_context.variables = variables;
}

LabelOnlyFieldRow::LabelOnlyFieldRow(FieldContext context, QWidget* parent) : FieldRow(std::move(context), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    column->addWidget(makeFieldLabel(m_context.schema.label));
}

ConditionEditorSlot::ConditionEditorSlot(ConditionEditorContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    setObjectName(QStringLiteral("conditionEditor"));
}

void ConditionEditorSlot::refresh()
{
}

void ConditionEditorSlot::setVariables(const QList<PayloadVariable>& variables)
{
    m_context.variables = variables;
}
