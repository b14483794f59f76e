#include "platform/synthetickeyboard.h"

#include <QHash>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

class XTestSession final : public KeyEventSession {
public:
    explicit XTestSession(Display* display) : m_display(display) { }
    ~XTestSession() override
    {
        XSync(m_display, False);
        XCloseDisplay(m_display);
    }

    bool post(unsigned long keysym, bool down) override
    {
        const KeyCode code = XKeysymToKeycode(m_display, KeySym(keysym));
        if (code == 0)
            return false;
        if (!XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime))
            return false;
        XFlush(m_display);
        return true;
    }

private:
    Display* m_display;
};

} // namespace

std::unique_ptr<KeyEventSession> XTestKeyEventPoster::open()
{
    const QByteArray name = m_displayName.toLocal8Bit();
    if (name.isEmpty() && qEnvironmentVariable("DISPLAY").isEmpty())
        return nullptr;
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<XTestSession>(display);
}

std::optional<unsigned long> keysymForKeyName(const QString& keyName)
{
    static const QHash<QString, unsigned long> named {
        { QStringLiteral("space"), XK_space },       { QStringLiteral("tab"), XK_Tab },
        { QStringLiteral("return"), XK_Return },     { QStringLiteral("escape"), XK_Escape },
        { QStringLiteral("delete"), XK_BackSpace },  { QStringLiteral("forwarddelete"), XK_Delete },
        { QStringLiteral("up"), XK_Up },             { QStringLiteral("down"), XK_Down },
        { QStringLiteral("left"), XK_Left },         { QStringLiteral("right"), XK_Right },
    };
    if (const auto found = named.constFind(keyName); found != named.cend())
        return *found;
    if (keyName.size() == 1) {
        const QChar c = keyName.front();
        if (c >= u'a' && c <= u'z')
            return XK_a + (c.unicode() - u'a');
        if (c >= u'0' && c <= u'9')
            return XK_0 + (c.unicode() - u'0');
        return std::nullopt;
    }
    if (keyName.startsWith(u'f')) {
        bool ok = false;
        const int number = keyName.mid(1).toInt(&ok);
        if (ok && number >= 1 && number <= 12 && keyName.mid(1) == QString::number(number))
            return XK_F1 + (number - 1);
    }
    return std::nullopt;
}

namespace modifierkeysym {
unsigned long command() { return XK_Super_L; }
unsigned long shift() { return XK_Shift_L; }
unsigned long option() { return XK_Alt_L; }
unsigned long control() { return XK_Control_L; }
} // namespace modifierkeysym
