#pragma once

#include "platform/keyboardshortcut.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
struct _XDisplay;

// One armed global shortcut.
struct HotKeyRegistration {
    KeyboardShortcut shortcut;
    bool consumeKey = true;        // swallow the press, so the focused window never sees it
    std::function<void()> onFired; // called on the main thread for every key-down
};

// The owner of the global shortcuts of the process.
class HotKeyRegistering {
public:
    virtual ~HotKeyRegistering() = default;
    // Arms a shortcut under `id` (replacing one held under it); the reason
    // when it cannot be armed.
    virtual std::optional<QString> registerHotKey(quint32 id, const HotKeyRegistration& registration) = 0;
    virtual void unregisterHotKey(quint32 id) = 0;
};

// Global shortcuts on an X server. A shortcut that swallows its key is a
// passive key grab on the root window (one per Caps Lock / Num Lock state, so
// those locks do not matter); one that lets the key through listens to the
// raw key presses of the XInput 2 extension and reads the modifiers held. The
// connection is opened at the first registration and then kept; it stops
// reading when the last registration goes. Main thread only.
class SharedHotKeyManager final : public QObject, public HotKeyRegistering {
public:
    // The application's manager, on $DISPLAY.
    static SharedHotKeyManager& shared();

    // `displayName` empty: $DISPLAY.
    explicit SharedHotKeyManager(QString displayName = {}, QObject* parent = nullptr);
    ~SharedHotKeyManager() override;

    std::optional<QString> registerHotKey(quint32 id, const HotKeyRegistration& registration) override;
    void unregisterHotKey(quint32 id) override;

    bool isListening() const;
    qsizetype registrationCount() const { return m_registrations.size(); }

    // Reads whatever the server has sent (the socket notifier does this in
    // the application; tests call it to hurry).
    void processPendingEvents();

private:
    struct Armed {
        HotKeyRegistration registration;
        unsigned int keyCode = 0;
        unsigned int modifiers = 0;
    };
    std::optional<QString> openDisplay();
    std::optional<QString> grab(const Armed& armed);
    void ungrab(const Armed& armed);
    void updateRawSelection();
    void handleKey(unsigned int keyCode, unsigned int modifiers, unsigned long time);

    QString m_displayName;
    _XDisplay* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    int m_xiOpcode = -1;
    bool m_rawSelected = false;
    // Ordered by id: the first registered shortcut wins a press that two share.
    QMap<quint32, Armed> m_registrations;
    unsigned long m_lastTime = 0;
    unsigned int m_lastKeyCode = 0;
};
