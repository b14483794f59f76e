#pragma once

#include "model/workflownode.h"
#include "ui/inspector/inspectorcontext.h"

#include <QWidget>

class QPlainTextEdit;

// A canvas note: its text under the configuration key "text", written whole
// on every keystroke. A change made elsewhere (undo, the canvas) shows in
// place; the caret stays where it was.
class NoteInspectorView final : public QWidget {
    Q_OBJECT
public:
    NoteInspectorView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return m_editor; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyEditorColors();

    InspectorContext& m_context;
    WorkflowNodePtr m_node;
    QPlainTextEdit* m_editor;
};
