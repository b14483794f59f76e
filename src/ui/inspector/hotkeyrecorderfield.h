#pragma once

#include "ui/inspector/fieldslots.h"

#include <QWidget>

#include <optional>

class QKeyEvent;
class QToolButton;
class QPushButton;
class SymbolView;
class ToneLabel;

// One key press as the recorder sees it: the four modifiers held and the
// key's name in the shortcut key table (none for a key outside it, such as
// a modifier alone or a keypad key). Caps Lock is no modifier.
struct KeyStroke {
    std::optional<QString> keyName;
    bool control = false;
    bool option = false;
    bool shift = false;
    bool command = false;
    bool operator==(const KeyStroke&) const = default;

    // From a key event: Control, Alt, Shift and Super as "ctrl", "option",
    // "shift" and "cmd" (what the shortcut trigger grabs); the key named by
    // its unshifted symbol in the current layout (the level-0 keysym of its
    // X keycode), so Shift+1 is "1", or by its Qt key where there is no X
    // keycode (as offscreen).
    static KeyStroke fromEvent(const QKeyEvent* event);
    // The table's name of a Qt key (letters, digits, F1-F12, space, tab,
    // return, escape, delete, forward delete, arrows); none otherwise.
    static std::optional<QString> keyNameForQtKey(int key);
};

// What a key press does while recording.
struct HotkeyOutcome {
    enum class Kind { Ignore, Stop, Record };
    Kind kind = Kind::Ignore;
    QString shortcut;  // Record: modifier words in the fixed order, then the key, joined by "+"
    bool operator==(const HotkeyOutcome&) const = default;
};
HotkeyOutcome handleKeyEvent(const KeyStroke& stroke);

// The shortcut field: pressed, it records the next key press that has a
// name and stores it as shortcut text ("ctrl+shift+k"); Escape alone stops
// without writing; the clear button writes empty text. Keys are captured
// inside this application only (other applications' keys are never seen):
// while recording an application-wide filter swallows every key press, and
// recording stops when the application loses focus, the field goes away or
// the button is pressed again.
class HotkeyRecorderField final : public QWidget {
    Q_OBJECT
public:
    explicit HotkeyRecorderField(FieldContext context, QWidget* parent = nullptr);
    ~HotkeyRecorderField() override;

    bool isRecording() const { return m_recording; }
    QString currentValue() const;
    QString labelText() const;
    bool showsClearButton() const;
    QPushButton* recorderButton() const { return m_button; }

    void startRecording();
    void stopRecording();
    void toggleRecording();
    void clearShortcut();
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The label shows labelText(), cut with "…" to its width.
    void fitLabel();

    FieldContext m_context;
    bool m_recording = false;
    QPushButton* m_button = nullptr;
    ToneLabel* m_label = nullptr;
    SymbolView* m_symbol = nullptr;
    QToolButton* m_clear = nullptr;
};
