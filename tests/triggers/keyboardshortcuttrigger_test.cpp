#include "../support/fakeportal.h"
#include "../support/manualclock.h"
#include "../support/privatexserver.h"

#include "triggers/hotkeys.h"
#include "triggers/keyboardshortcuttrigger.h"
#include "support/triggerfires.h"

#include <gtest/gtest.h>

// X11 after the test framework: its macros (None, Bool) clash with names there.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>


namespace {

WorkflowNode shortcutNode(const QString& shortcut, std::optional<bool> consumeKey = std::nullopt)
{
    AnyCodable::Map config{{QStringLiteral("shortcut"), AnyCodable(shortcut)}};
    if (consumeKey)
        config.insert(QStringLiteral("consumeKey"), AnyCodable(*consumeKey));
    return WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.keyboard_shortcut"), QPointF(), config);
}

class FakeHotKeys final : public HotKeyRegistering {
public:
    std::optional<QString> registerHotKey(quint32 id, const HotKeyRegistration& registration) override
    {
        if (failure)
            return failure;
        registrations.insert(id, registration);
        return std::nullopt;
    }
    void unregisterHotKey(quint32 id) override { registrations.remove(id); }

    QMap<quint32, HotKeyRegistration> registrations;
    std::optional<QString> failure;
};

QString triggerError(const Payload& payload)
{
    return payload.data.value(QStringLiteral("_triggerError")).stringValue().value_or(QString());
}

} // namespace

TEST(KeyboardShortcutTrigger, RegistersParsedShortcutsAndReportsTheRest)
{
    ManualClock clock;
    FakeHotKeys hotKeys;

    // Empty: nothing armed, nothing reported.
    KeyboardShortcutTrigger empty(shortcutNode(QString()), hotKeys, clock);
    Fires emptyFires;
    emptyFires.attach(empty);
    empty.start();
    EXPECT_TRUE(hotKeys.registrations.isEmpty());
    EXPECT_TRUE(emptyFires.payloads.isEmpty());

    // A text that does not parse arms no bare key: it is reported instead.
    for (const QString& text : {QStringLiteral("cmd+plus"), QStringLiteral("cmd + k"), QStringLiteral("shift")}) {
        KeyboardShortcutTrigger broken(shortcutNode(text), hotKeys, clock);
        Fires fires;
        fires.attach(broken);
        broken.start();
        EXPECT_TRUE(hotKeys.registrations.isEmpty()) << text.toStdString();
        ASSERT_EQ(fires.payloads.size(), 1);
        EXPECT_TRUE(triggerError(fires.payloads.first()).contains(text)) << triggerError(fires.payloads.first()).toStdString();
    }

    KeyboardShortcutTrigger trigger(shortcutNode(QStringLiteral("Cmd+Shift+K"), false), hotKeys, clock);
    EXPECT_GT(trigger.hotKeyID(), empty.hotKeyID()) << "every trigger made takes the next id";
    Fires fires;
    fires.attach(trigger);
    trigger.start();
    ASSERT_TRUE(hotKeys.registrations.contains(trigger.hotKeyID()));
    const HotKeyRegistration registration = hotKeys.registrations.value(trigger.hotKeyID());
    EXPECT_EQ(registration.shortcut, *KeyboardShortcut::parse(QStringLiteral("cmd+shift+k")));
    EXPECT_FALSE(registration.consumeKey);

    // A press is delivered from the event loop with the configured text.
    registration.onFired();
    EXPECT_TRUE(fires.payloads.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(fires.payloads.size(), 1);
    const Payload& payload = fires.payloads.first();
    EXPECT_EQ(payload.size(), 4);
    EXPECT_EQ(payload.data.value(QStringLiteral("shortcut")).stringValue(), QStringLiteral("Cmd+Shift+K"));
    EXPECT_EQ(payload.data.value(QStringLiteral("shortcutDisplay")).stringValue(), QStringLiteral("Shift+Super+K"));
    EXPECT_EQ(payload.data.value(QStringLiteral("keyCode")), PayloadValue::number(40));
    EXPECT_EQ(payload.data.value(QStringLiteral("timestamp")).stringValue(), QStringLiteral("2026-01-01T12:00:00Z"));

    trigger.stop();
    EXPECT_TRUE(hotKeys.registrations.isEmpty());
    registration.onFired();  // a press the manager had already taken
    trigger.stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(fires.payloads.size(), 2) << "a press taken before stop is still delivered";

    // The manager refuses (no X server, taken): the node reports why.
    hotKeys.failure = QStringLiteral("no X server");
    KeyboardShortcutTrigger refused(shortcutNode(QStringLiteral("ctrl+f5")), hotKeys, clock);
    Fires refusedFires;
    refusedFires.attach(refused);
    refused.start();
    EXPECT_FALSE(refused.isRegistered());
    ASSERT_EQ(refusedFires.payloads.size(), 1);
    EXPECT_EQ(triggerError(refusedFires.payloads.first()), QStringLiteral("no X server"));
}

TEST(SharedHotKeyManager, WithoutAnXServerNothingIsArmed)
{
    SharedHotKeyManager manager(QStringLiteral(":9999"));
    const std::optional<QString> failure =
        manager.registerHotKey(1, HotKeyRegistration{*KeyboardShortcut::parse(QStringLiteral("cmd+k")), true, {}});
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->contains(QStringLiteral("X11"))) << failure->toStdString();
    EXPECT_EQ(manager.registrationCount(), 0);
}

namespace {

// A second client of the X server that types with XTest and owns a focused
// window that sees the keys no grab took.
class Typist {
public:
    explicit Typist(const QString& display)
    {
        m_display = XOpenDisplay(display.toLocal8Bit().constData());
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(m_display, m_window, KeyPressMask);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~Typist()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    void key(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), down ? True : False, CurrentTime);
        XSync(m_display, False);
    }
    // Whether the focused window got a press of the key since the last look.
    bool windowSaw(KeySym sym)
    {
        XSync(m_display, False);
        const unsigned int keyCode = XKeysymToKeycode(m_display, sym);
        bool seen = false;
        XEvent event;
        while (XCheckTypedWindowEvent(m_display, m_window, KeyPress, &event))
            seen = seen || event.xkey.keycode == keyCode;
        return seen;
    }
    Display* display() const { return m_display; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

} // namespace

TEST(SharedHotKeyManager, GrabsAndListensOnARealXServer)
{
    if (const QString missing = PrivateXServer::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty());
    Typist typist(server.display());
    ASSERT_TRUE(typist.isOpen());

    ManualClock clock;
    SharedHotKeyManager manager(server.display());
    KeyboardShortcutTrigger consumed(shortcutNode(QStringLiteral("cmd+shift+k")), manager, clock);
    KeyboardShortcutTrigger passed(shortcutNode(QStringLiteral("ctrl+f5"), false), manager, clock);
    Fires consumedFires, passedFires;
    consumedFires.attach(consumed);
    passedFires.attach(passed);
    consumed.start();
    passed.start();
    ASSERT_TRUE(consumed.isRegistered()) << (consumedFires.payloads.isEmpty() ? std::string() : triggerError(consumedFires.payloads.first()).toStdString());
    ASSERT_TRUE(passed.isRegistered());
    EXPECT_TRUE(manager.isListening());

    auto press = [&](std::initializer_list<KeySym> modifiers, KeySym key) {
        for (KeySym modifier : modifiers)
            typist.key(modifier, true);
        typist.key(key, true);
        // Raw key events carry no modifiers: they are read while still held.
        manager.processPendingEvents();
        typist.key(key, false);
        for (KeySym modifier : modifiers)
            typist.key(modifier, false);
        manager.processPendingEvents();
    };

    // Super+Shift+K fires and is swallowed.
    press({XK_Super_L, XK_Shift_L}, XK_k);
    ASSERT_TRUE(waitUntil([&] { return consumedFires.payloads.size() == 1; }));
    EXPECT_EQ(consumedFires.payloads.first().data.value(QStringLiteral("keyCode")), PayloadValue::number(40));
    EXPECT_FALSE(typist.windowSaw(XK_k));

    // Super+K alone is another shortcut: nothing, and the window gets it.
    press({XK_Super_L}, XK_k);
    EXPECT_TRUE(typist.windowSaw(XK_k));
    // Ctrl+F5 fires and still reaches the window.
    press({XK_Control_L}, XK_F5);
    ASSERT_TRUE(waitUntil([&] { return passedFires.payloads.size() == 1; }));
    EXPECT_EQ(consumedFires.payloads.size(), 1);
    EXPECT_TRUE(typist.windowSaw(XK_F5));

    // With Caps Lock on the shortcut still fires.
    typist.key(XK_Caps_Lock, true);
    typist.key(XK_Caps_Lock, false);
    press({XK_Super_L, XK_Shift_L}, XK_k);
    ASSERT_TRUE(waitUntil([&] { return consumedFires.payloads.size() == 2; }));
    typist.key(XK_Caps_Lock, true);
    typist.key(XK_Caps_Lock, false);

    // Another program holding the same shortcut: the second is refused.
    {
        SharedHotKeyManager other(server.display());
        const std::optional<QString> failure =
            other.registerHotKey(7, HotKeyRegistration{*KeyboardShortcut::parse(QStringLiteral("shift+cmd+k")), true, {}});
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, QStringLiteral("The shortcut Shift+Super+K is already taken by another program"));
    }

    // Stopped: the grab is gone, the key reaches the window; with no
    // shortcut left the manager stops reading, and starts again with one.
    consumed.stop();
    passed.stop();
    EXPECT_FALSE(manager.isListening());
    press({XK_Super_L, XK_Shift_L}, XK_k);
    EXPECT_TRUE(typist.windowSaw(XK_k));
    consumed.start();
    EXPECT_TRUE(manager.isListening());
    press({XK_Super_L, XK_Shift_L}, XK_k);
    ASSERT_TRUE(waitUntil([&] { return consumedFires.payloads.size() == 3; }));
}
