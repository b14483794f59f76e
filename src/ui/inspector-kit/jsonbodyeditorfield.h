#pragma once

#include "catalog/nodetypedefinition.h"

#include <QWidget>

#include <optional>

class CompletionHost;
class JSONEditorView;
class QLabel;

// The editor of JSON-editor configuration fields: the coloured JSON editor,
// a live check with its message under it (the text is written whatever the
// check says), and "{{" completion whose chosen key the editor inserts at
// the caret.
class JSONBodyEditorField final : public QWidget {
    Q_OBJECT
public:
    explicit JSONBodyEditorField(QWidget* parent = nullptr);
    ~JSONBodyEditorField() override;

    void setVariables(const QList<PayloadVariable>& variables);
    // The model's text (an outside change): shown, not checked again until
    // the next edit or the next time the field comes on screen.
    void setValue(const QString& value);
    QString value() const;

    std::optional<QString> jsonError() const { return m_jsonError; }
    std::optional<QString> pendingInsertion() const { return m_pendingInsertion; }
    JSONEditorView& editor() const { return *m_editor; }
    CompletionHost& completion() const { return *m_completion; }

    // The editor's key hook: the four picker keys while the picker is shown.
    bool handleKeyCode(quint16 keyCode);

signals:
    void valueEdited(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void check();

    JSONEditorView* m_editor = nullptr;
    QWidget* m_errorRow = nullptr;
    QLabel* m_errorText = nullptr;
    CompletionHost* m_completion = nullptr;
    std::optional<QString> m_jsonError;
    std::optional<QString> m_pendingInsertion;
};
