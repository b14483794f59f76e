#pragma once

#include "catalog/nodetypedefinition.h"
#include "ui/inspector-kit/fieldstyle.h"

#include <QLineEdit>

class CompletionHost;

// The single-line text editor of configuration fields, rule values and the
// rename steps: plain text in the field look, with "{{" completion of the
// variables it is given. Every user change (typing, pasting, an inserted
// reference) is reported by valueEdited at once; a value set from the model
// reports nothing, keeps the caret and opens no picker. Masked
// (QLineEdit::Password) and not being edited, it shows only whole dots: a
// secret longer than the field ends on the last dot that fits, never on one
// cut at the field's edge; while it is edited QLineEdit draws it as it
// scrolls. The text itself is the same either way.
class TemplateTextField final : public QLineEdit {
    Q_OBJECT
public:
    explicit TemplateTextField(QWidget* parent = nullptr);
    ~TemplateTextField() override;

    void setLook(const FieldLook& look, const QFont& font);
    void setVariables(const QList<PayloadVariable>& variables);
    // The model's value; nothing happens when it is the text shown.
    void setValue(const QString& value);

    CompletionHost& completion() const { return *m_completion; }
    // Inserts "{{key}}" at the open token before the caret (or at the caret)
    // as one undoable edit, as a chosen row does.
    void insertVariable(const QString& key);

signals:
    void valueEdited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Masked and not being edited: the frame and as many whole dots as fit.
    void paintWholeDots();

    CompletionHost* m_completion = nullptr;
    bool m_inserting = false;
};
