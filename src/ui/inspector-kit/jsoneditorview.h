#pragma once

#include "ui/inspector-kit/jsontext.h"

#include <QPlainTextEdit>

#include <functional>
#include <optional>

class JSONHighlighter;

// The JSON text editor of the JSON body field and the test payload: 12-point
// monospaced text coloured live by the five JSON rules, in its own framed
// box. The host sees each key before the editor does (by the virtual key
// code: 36 Return, 53 Escape, 125 Down, 126 Up) and can drop a "{{key}}"
// reference at the caret. Only plain text can be pasted or dropped in.
class JSONEditorView final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr quint16 kReturn = 36;
    static constexpr quint16 kEscape = 53;
    static constexpr quint16 kDown = 125;
    static constexpr quint16 kUp = 126;
    static constexpr quint16 kOther = 0xFFFF;

    // The colours of the five roles and the editor's text, frame and
    // background, light or dark.
    struct Colours {
        QColor text, background, border, string, key, number, literal, bracket;
    };
    static Colours colours(bool dark);
    // The virtual key code of a key press (kOther for keys the host never
    // needs; the keypad's Enter is not Return).
    static quint16 virtualKeyCode(const QKeyEvent* event);

    explicit JSONEditorView(QWidget* parent = nullptr);
    ~JSONEditorView() override;

    // Asked before the editor's own handling; true drops the key.
    void setKeyHook(std::function<bool(quint16 keyCode)> hook) { m_keyHook = std::move(hook); }

    // The host's text after an outside change: the editor shows it with the
    // previous selection, clamped to the new text. The same text changes
    // nothing.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }

    // Queues the insertion of "{{key}}" over the last "{{" before the caret
    // (up to the caret) as one undoable edit, after the current update has
    // finished; with no "{{" before the caret nothing is inserted.
    void requestInsertion(const QString& key);
    // The insertion itself (what the queued request runs).
    void insertPlaceholder(const QString& key);

    // The colour role painted at a position (tests and the screens).
    std::optional<JSONColourRole> roleAt(qsizetype position) const;

signals:
    // Every change the user makes (typing, pasting, undo, an insertion).
    void textEdited(const QString& text);
    // A queued insertion ran (inserted or not): the host's pending key is spent.
    void insertionFinished();

public:
    // Plain text only: a file reference, an image or rich text without a
    // plain form is refused (drops and pastes alike).
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyLook();

    std::function<bool(quint16)> m_keyHook;
    JSONHighlighter* m_highlighter = nullptr;
    bool m_syncing = false;
    std::optional<bool> m_lookDark;  // the appearance the look was set for
};
