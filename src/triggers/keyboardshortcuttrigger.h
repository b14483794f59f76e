#pragma once

#include "model/workflownode.h"
#include "platform/keyboardshortcut.h"
#include "triggers/triggerprotocol.h"

#include <memory>
#include <optional>

class HotKeyRegistering;
class WallClock;

// Fires a flow when a global keyboard shortcut is pressed
// ("trigger.keyboard_shortcut"), optionally swallowing the key press. A
// shortcut that does not parse, or that cannot be armed (no X11 session, taken
// by another program), arms nothing and is reported as the node's trigger
// error; an empty shortcut arms nothing and reports nothing.
class KeyboardShortcutTrigger final : public TriggerProtocol {
public:
    KeyboardShortcutTrigger(const WorkflowNode& node, HotKeyRegistering& hotKeys, const WallClock& clock);
    ~KeyboardShortcutTrigger() override;

    void start() override;
    void stop() override;

    quint32 hotKeyID() const { return m_hotKeyID; }
    bool isRegistered() const { return m_registered; }

    // The shortcut text functions under the names the rest of the
    // application knows them by.
    static std::optional<KeyboardShortcut> parseShortcut(const QString& text) { return KeyboardShortcut::parse(text); }
    static QString displayString(const QString& text) { return KeyboardShortcut::displayString(text); }
    static std::optional<QString> keyName(quint16 keyCode) { return KeyboardShortcut::keyNameForKeyCode(keyCode); }

private:
    void reportError(const QString& message);
    void pressed();

    HotKeyRegistering& m_hotKeys;
    const WallClock& m_clock;
    const QString m_shortcutString;
    const bool m_consumeKey;
    const std::optional<KeyboardShortcut> m_shortcut;
    const quint32 m_hotKeyID;
    bool m_registered = false;
    std::shared_ptr<KeyboardShortcutTrigger*> m_self;
};
