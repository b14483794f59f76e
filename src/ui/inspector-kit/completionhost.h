#pragma once

#include "ui/inspector-kit/completioncontroller.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class VariablePickerView;

// Joins one text editor to the completion rules and the picker window: the
// editor reports its edits, caret moves and keys; the host shows, moves and
// hides the picker and hands a chosen key back to the editor to insert.
// The picker goes away by itself when the editor loses the focus or is
// hidden, and on a click anywhere but the editor and the picker, so a
// picker never floats over the panel after its editor has been left.
class CompletionHost final : public QObject {
    Q_OBJECT
public:
    struct Editor {
        QWidget* widget = nullptr;
        std::function<QString()> text;
        std::function<qsizetype()> caret;
        // Inserts "{{key}}" at the open token (one undoable edit).
        std::function<void(const QString& key)> insert;
    };

    explicit CompletionHost(Editor editor, QObject* parent = nullptr);
    ~CompletionHost() override;

    void setVariables(const QList<PayloadVariable>& variables);
    // What the editor inserts around a chosen key, as the picker shows it.
    void setReferenceForm(const QString& prefix, const QString& suffix);
    const QList<PayloadVariable>& variables() const { return m_controller.variables(); }

    // After the text changed or the caret moved (not for a value set from
    // the model, which opens nothing).
    void refresh();
    // Up, Down, Return and Escape while the picker is shown; true when the
    // key was consumed.
    bool handleKey(CompletionController::Key key);
    // The same for a key event: maps the four keys (the keypad's Enter is
    // not Return) and leaves every other key to the editor.
    bool handleKeyEvent(QKeyEvent* event);
    // The picker goes away (the editor lost focus, was hidden, a click
    // landed elsewhere).
    void dismiss();

    const CompletionController& controller() const { return m_controller; }
    bool isPickerShown() const { return m_controller.isShown(); }
    // The picker window, made on first need; null before.
    VariablePickerView* picker() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isInsideEditorOrPicker(QObject* object) const;
    void choose(const std::optional<QString>& key);
    void sync();

    Editor m_editor;
    CompletionController m_controller;
    QPointer<VariablePickerView> m_picker;
    bool m_wasShown = false;
    QString m_prefix = QStringLiteral("{{");
    QString m_suffix = QStringLiteral("}}");
};
