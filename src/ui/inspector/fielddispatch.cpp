#include "ui/inspector/conditionconfigrow.h"
#include "ui/inspector/configfieldview.h"
#include "ui/inspector/fieldslots.h"

// The editors by field type, and the rule editor of a condition node.
std::unique_ptr<FieldRow> makeFieldRow(const FieldContext& context)
{
    return std::make_unique<ConfigFieldView>(context);
}

std::unique_ptr<ConditionEditorSlot> makeConditionEditor(const ConditionEditorContext& context)
{
    return std::make_unique<ConditionConfigRow>(context);
}
