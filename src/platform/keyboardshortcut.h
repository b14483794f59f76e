#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// A keyboard shortcut written as text: parts joined by "+", case-insensitive,
// such as "cmd+shift+k" or "ctrl+alt+f5". The modifier words are "cmd" or
// "command", "shift", "alt" (or "option" and "opt", which older flows hold),
// and "ctrl" or "control"; every
// other part is a key name, and the last key name in the text is the key.
// Parts are not trimmed: "cmd + k" names the key " k", which does not exist.
//
// Key codes are the fixed virtual codes of the keys at those positions on an
// ANSI keyboard, shared by the shortcut trigger's payload and the key-press
// node. On X11 a key is found by its keysym, and the four modifiers are the
// Super (command), Shift, Alt (option) and Control keys.
//
// The shortcut trigger, the key-press node and the inspector's shortcut field
// all read shortcuts through this one parser.
struct KeyboardShortcut {
    QString keyName;
    quint16 keyCode = 0;
    bool command = false;
    bool shift = false;
    bool option = false;
    bool control = false;

    bool operator==(const KeyboardShortcut&) const = default;

    // The shortcut a text names; nothing when no part is a key name or the
    // last key name is not in the key table.
    static std::optional<KeyboardShortcut> parse(const QString& text);

    // The text as shown to people: "Ctrl+", "Alt+", "Shift+" and "Super+"
    // for the modifiers held, in that order, then the key's display name
    // ("Ctrl+Alt+K"); the text itself when it does not parse. The stored
    // text keeps its own words.
    static QString displayString(const QString& text);

    // The display text of this shortcut (as displayString gives it).
    QString displayText() const;

    // "space" as "Space", "forwarddelete" as "Forward Delete", the arrows as
    // arrow glyphs, any other key name upper-cased.
    static QString keyDisplayName(const QString& keyName);

    // The key name of a key code; nothing for a code outside the table.
    static std::optional<QString> keyNameForKeyCode(quint16 keyCode);

    // The 58 key names and their codes.
    static const QHash<QString, quint16>& keyCodesByName();

    // The X11 keysym of a key name of the table; 0 for any other text.
    static quint32 x11KeySym(const QString& keyName);

    // The modifier flags as event flag bits: command 0x100000, shift 0x20000,
    // option 0x80000, control 0x40000.
    quint64 eventFlags() const;

    // The X11 modifier mask the shortcut holds (Mod4 for command, Shift,
    // Mod1 for option, Control).
    unsigned int x11ModifierMask() const;

    // The keysyms of the left-hand modifier keys the shortcut holds, in the
    // order Control, Alt, Shift, Super: what a synthetic press holds down
    // around the key.
    QList<quint32> x11ModifierKeySyms() const;
};
