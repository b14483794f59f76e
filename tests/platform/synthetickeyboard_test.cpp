#include "platform/synthetickeyboard.h"

#include "support/privatexserver.h"

#include <QStringList>

// Before Xlib, whose None and Bool macros would rename gtest's own types.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

TEST(SyntheticKeyboard, NoDisplayNoSession)
{
    EXPECT_EQ(XTestKeyEventPoster(QStringLiteral(":4093")).open(), nullptr);
}

// A window of a private X server, focused, records the key events that the
// poster's session sends.
TEST(SyntheticKeyboard, AWindowReceivesThePostedKeys)
{
    if (const QString missing = PrivateXServer::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << "XTest test skipped: " << missing.toStdString();
    PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty());
    const QByteArray name = server.display().toLocal8Bit();
    Display* display = XOpenDisplay(name.constData());
    ASSERT_NE(display, nullptr);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);

    {
        auto session = XTestKeyEventPoster(server.display()).open();
        ASSERT_NE(session, nullptr);
        EXPECT_TRUE(session->post(XK_Shift_L, true));
        EXPECT_TRUE(session->post(XK_4, true));
        EXPECT_TRUE(session->post(XK_4, false));
        EXPECT_TRUE(session->post(XK_Shift_L, false));
    }

    QStringList received;
    pollfd watch { ConnectionNumber(display), POLLIN, 0 };
    while (received.size() < 4) {
        if (!XPending(display) && poll(&watch, 1, 10000) <= 0)
            break;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress && event.type != KeyRelease)
                continue;
            const KeySym symbol = XLookupKeysym(&event.xkey, 0);
            received << QStringLiteral("%1 %2").arg(event.type == KeyPress ? "down" : "up",
                                                     QString::fromLatin1(XKeysymToString(symbol)));
        }
    }
    EXPECT_EQ(received, (QStringList { "down Shift_L", "down 4", "up 4", "up Shift_L" }));
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}
