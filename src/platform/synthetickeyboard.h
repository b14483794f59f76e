#pragma once

#include <QString>

#include <memory>
#include <optional>

// One connection for posting synthetic key events; each event is delivered
// to whatever window has the keyboard focus.
class KeyEventSession {
public:
    virtual ~KeyEventSession() = default;
    // Presses (`down`) or releases the key that types the X keysym. False
    // when the display has no key for it or the event could not be posted.
    virtual bool post(unsigned long keysym, bool down) = 0;
};

// Opens sessions on the desktop's display.
class KeyEventPosting {
public:
    virtual ~KeyEventPosting() = default;
    // Nothing when no display can take synthetic input.
    virtual std::unique_ptr<KeyEventSession> open() = 0;
};

// The X11 XTest extension. Synthetic X events carry no modifier flags, so
// modifiers are pressed as keys of their own around the key. Wayland
// sessions do not accept X11 input: there the permission prober answers
// denied before a session is ever opened.
class XTestKeyEventPoster final : public KeyEventPosting {
public:
    // `displayName` empty: $DISPLAY.
    explicit XTestKeyEventPoster(QString displayName = {}) : m_displayName(std::move(displayName)) { }
    std::unique_ptr<KeyEventSession> open() override;

private:
    QString m_displayName;
};
