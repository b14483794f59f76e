#include "platform/keyboardshortcut.h"

#include <gtest/gtest.h>

// X11 after the test framework: its macros (None, Bool) clash with names there.
#include <X11/X.h>
#include <X11/keysym.h>


namespace {

KeyboardShortcut shortcut(const char* key, quint16 code, bool command, bool shift, bool option, bool control)
{
    return KeyboardShortcut{QString::fromLatin1(key), code, command, shift, option, control};
}

} // namespace

TEST(KeyboardShortcut, ParsesTheTextFormat)
{
    struct Case {
        const char* text;
        std::optional<KeyboardShortcut> expected;
    };
    const Case cases[] = {
        {"Cmd+Shift+K", shortcut("k", 40, true, true, false, false)},
        {"shift+cmd+k", shortcut("k", 40, true, true, false, false)},        // order does not matter
        {"command+SHIFT+shift+k", shortcut("k", 40, true, true, false, false)},  // repeats do no harm
        {"cmd+k+j", shortcut("j", 38, true, false, false, false)},           // the last key name wins
        {"ctrl+opt+f5", shortcut("f5", 96, false, false, true, true)},
        {"control+option+f12", shortcut("f12", 111, false, false, true, true)},
        {"alt+space", shortcut("space", 49, false, false, true, false)},
        {"++cmd++return+", shortcut("return", 36, true, false, false, false)},  // empty parts add nothing
        {"forwarddelete", shortcut("forwarddelete", 117, false, false, false, false)},
        {"delete", shortcut("delete", 51, false, false, false, false)},
        {"0", shortcut("0", 29, false, false, false, false)},
        {"cmd+", std::nullopt},        // modifiers only
        {"cmd", std::nullopt},
        {"cmd + k", std::nullopt},     // blanks stay in the parts
        {"cmd+plus", std::nullopt},    // not a key name
        {"cmd+f13", std::nullopt},
        {"", std::nullopt},
        {"+++", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardShortcut::parse(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(KeyboardShortcut, DisplaysGlyphsAndKeyNames)
{
    struct Case {
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {"cmd+shift+k", "Shift+Super+K"},
        {"ctrl+alt+k", "Ctrl+Alt+K"},
        {"ctrl+alt+up", "Ctrl+Alt+\u2191"},
        {"cmd+option+ctrl+shift+return", "Ctrl+Alt+Shift+Super+Return"},
        {"f5", "F5"},
        {"opt+forwarddelete", "Alt+Forward Delete"},
        {"shift+left", "Shift+\u2190"},
        {"ctrl+right", "Ctrl+\u2192"},
        {"down", "\u2193"},
        {"cmd+escape", "Super+Escape"},
        {"cmd+plus", "cmd+plus"},     // a text that does not parse is shown as it is
        {"Cmd + K", "Cmd + K"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyboardShortcut::displayString(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST(KeyboardShortcut, TheKeyTableBothWays)
{
    EXPECT_EQ(KeyboardShortcut::keyCodesByName().size(), 58);
    EXPECT_EQ(KeyboardShortcut::keyNameForKeyCode(40), QStringLiteral("k"));
    EXPECT_EQ(KeyboardShortcut::keyNameForKeyCode(117), QStringLiteral("forwarddelete"));
    EXPECT_EQ(KeyboardShortcut::keyNameForKeyCode(0), QStringLiteral("a"));
    EXPECT_EQ(KeyboardShortcut::keyNameForKeyCode(50), std::nullopt);
    // Every name comes back from its own code: no two names share one.
    for (auto it = KeyboardShortcut::keyCodesByName().cbegin(); it != KeyboardShortcut::keyCodesByName().cend(); ++it) {
        EXPECT_EQ(KeyboardShortcut::keyNameForKeyCode(it.value()), it.key());
        EXPECT_NE(KeyboardShortcut::x11KeySym(it.key()), 0u) << it.key().toStdString();
    }
}

TEST(KeyboardShortcut, FlagsAndX11Keys)
{
    const KeyboardShortcut all = *KeyboardShortcut::parse(QStringLiteral("cmd+shift+opt+ctrl+delete"));
    EXPECT_EQ(all.eventFlags(), 0x1E0000u);
    EXPECT_EQ(all.x11ModifierMask(), unsigned(Mod4Mask | ShiftMask | Mod1Mask | ControlMask));
    EXPECT_EQ(all.x11ModifierKeySyms(), (QList<quint32>{XK_Control_L, XK_Alt_L, XK_Shift_L, XK_Super_L}));
    EXPECT_EQ(KeyboardShortcut::x11KeySym(all.keyName), quint32(XK_BackSpace));

    const KeyboardShortcut four = *KeyboardShortcut::parse(QStringLiteral("cmd+shift+4"));
    EXPECT_EQ(four.keyCode, 21);
    EXPECT_EQ(four.eventFlags(), 0x120000u);
    EXPECT_EQ(KeyboardShortcut::x11KeySym(QStringLiteral("forwarddelete")), quint32(XK_Delete));
    EXPECT_EQ(KeyboardShortcut::x11KeySym(QStringLiteral("plus")), 0u);

    const KeyboardShortcut bare = *KeyboardShortcut::parse(QStringLiteral("k"));
    EXPECT_EQ(bare.eventFlags(), 0u);
    EXPECT_EQ(bare.x11ModifierMask(), 0u);
    EXPECT_TRUE(bare.x11ModifierKeySyms().isEmpty());
}
