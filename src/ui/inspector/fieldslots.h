#pragma once

#include "catalog/configfieldschema.h"
#include "catalog/nodetypedefinition.h"
#include "model/anycodable.h"
#include "model/workflownode.h"
#include "platform/optionalservice.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class InspectorServices;
class WorkflowViewModel;

// The two places of a node's Configuration section that the field editors
// fill: one row per visible configuration field, and the condition rule
// editor that stands instead of the fields for a condition node.
//
// The panel makes a row once per field id and position and keeps it while the
// node, its type and the set of shown fields stay the same. It never asks a
// row to write: a row reads the node's configuration when it is made and in
// refresh(), under a QSignalBlocker, and writes only from its user's own
// signals (textEdited, clicked, activated) through write(). So a refresh
// caused by the row's own write (or by undo, the canvas or the builder)
// keeps the row, its focus and its caret.

// What a field editor is given: the field, the node, the flow's model, the
// variables offered to the node, and the inspector's services.
struct FieldContext {
    ConfigFieldSchema schema;
    WorkflowNodePtr node;
    // None for a field only read (its value, its hint): write() then
    // writes nothing. The editors that write through the model need it.
    OptionalService<WorkflowViewModel> workflowVM;
    // None: the editors that read the inspector's services (the pickers,
    // the rename steps, the run-flow picker) are left out, Browse chooses
    // nothing and the provider menu offers only the default.
    OptionalService<InspectorServices> services;
    QList<PayloadVariable> variables;

    // The node's value under the field's id when the key exists (of whatever
    // kind); else the schema's default; else empty text. Never written back.
    AnyCodable currentValue() const;
    // Typed views of currentValue(): text only for a text, a number for a
    // double or an integer (0 otherwise), a boolean only for a boolean.
    QString textValue() const;
    double numberValue() const;
    bool boolValue() const;
    // Writes `value` under the field's id through the model (no undo step).
    void write(const AnyCodable& value) const;
};

// One configuration field's row in the Configuration section.
class FieldRow : public QWidget {
    Q_OBJECT
public:
    explicit FieldRow(FieldContext context, QWidget* parent = nullptr);

    const FieldContext& context() const { return m_context; }
    // The node's configuration changed (by this row, another row, undo or
    // the canvas): show the current value in place. Must not write.
    virtual void refresh();
    // The variable list of the node changed (its upstream nodes or the last
    // run). The default stores it in the context.
    virtual void setVariables(const QList<PayloadVariable>& variables);

protected:
    FieldContext m_context;
};

// The row shown until a field type has its editor: the field's label line.
class LabelOnlyFieldRow final : public FieldRow {
    Q_OBJECT
public:
    explicit LabelOnlyFieldRow(FieldContext context, QWidget* parent = nullptr);
};

// What the condition rule editor is given: the node, the model, the
// variables and the services. Same rules as a field row: it reads in
// refresh() and writes only from its user's signals.
struct ConditionEditorContext {
    WorkflowNodePtr node;
    OptionalService<WorkflowViewModel> workflowVM;  // none: the rules are not written
    OptionalService<InspectorServices> services;    // the rule editor works without it
    QList<PayloadVariable> variables;
};

class ConditionEditorSlot : public QWidget {
    Q_OBJECT
public:
    explicit ConditionEditorSlot(ConditionEditorContext context, QWidget* parent = nullptr);
    const ConditionEditorContext& context() const { return m_context; }
    virtual void refresh();
    virtual void setVariables(const QList<PayloadVariable>& variables);

protected:
    ConditionEditorContext m_context;
};

// Makes a field's row / a condition node's editor. The inspector's services
// carry one of each; makeFieldRow and makeConditionEditor are the editors'
// own dispatch (the label line and an empty slot until they land).
using FieldRowFactory = std::function<std::unique_ptr<FieldRow>(const FieldContext&)>;
using ConditionEditorFactory = std::function<std::unique_ptr<ConditionEditorSlot>(const ConditionEditorContext&)>;

std::unique_ptr<FieldRow> makeFieldRow(const FieldContext& context);
std::unique_ptr<ConditionEditorSlot> makeConditionEditor(const ConditionEditorContext& context);
