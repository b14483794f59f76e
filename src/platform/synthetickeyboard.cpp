#include "platform/synthetickeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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
