#include "ui/inspector/x11keysym.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

quint32 levelZeroKeySym(quint32 keycode)
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || keycode < 8 || keycode > 255)
        return 0;
    const KeySym sym = XkbKeycodeToKeysym(display, KeyCode(keycode), 0, 0);
    return sym == NoSymbol ? 0 : quint32(sym);
}
