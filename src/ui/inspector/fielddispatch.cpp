#include "ui/inspector/fieldslots.h"

// The editors by field type: each field shows its label line, and a
// condition node an empty slot, until the editors are in.
std::unique_ptr<FieldRow> makeFieldRow(const FieldContext& context)
{
    return std::make_unique<LabelOnlyFieldRow>(context);
}

std::unique_ptr<ConditionEditorSlot> makeConditionEditor(const ConditionEditorContext& context)
{
    return std::make_unique<ConditionEditorSlot>(context);
}
