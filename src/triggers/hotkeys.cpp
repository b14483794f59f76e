#include "triggers/hotkeys.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

Q_LOGGING_CATEGORY(lcKeyboard, "com.ferrowisps.app.keyboard-trigger")

namespace {

// The modifiers a shortcut is matched on; Caps Lock (Lock) and Num Lock
// (Mod2) never count.
constexpr unsigned int matchedModifiers = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;
constexpr unsigned int ignoredLocks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Xlib reports request errors through one process-wide handler; grabs
// collect theirs here between two XSync calls on the main thread.
int lastXError = 0;
int recordXError(Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

} // namespace

SharedHotKeyManager& SharedHotKeyManager::shared()
{
    // Never destroyed: trigger objects may unregister from it until the
    // very end of the process.
    static SharedHotKeyManager* manager = new SharedHotKeyManager;
    return *manager;
}

SharedHotKeyManager::SharedHotKeyManager(QString displayName, QObject* parent)
    : QObject(parent), m_displayName(std::move(displayName))
{
}

SharedHotKeyManager::~SharedHotKeyManager()
{
    // Closing the connection releases every grab it holds.
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

bool SharedHotKeyManager::isListening() const
{
    return m_notifier && m_notifier->isEnabled();
}

std::optional<QString> SharedHotKeyManager::openDisplay()
{
    if (m_display)
        return std::nullopt;
    if (m_displayName.isEmpty()
        && (qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0
            || (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && !qEnvironmentVariableIsSet("DISPLAY")))) {
        return QStringLiteral("Global keyboard shortcuts need an X11 session: Wayland does not let a program watch "
                              "keys pressed in other windows");
    }
    const QByteArray name = m_displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display) {
        const QString shown = m_displayName.isEmpty() ? qEnvironmentVariable("DISPLAY") : m_displayName;
        return QStringLiteral("Global keyboard shortcuts need an X11 session: no X server answers on display “%1”")
            .arg(shown);
    }
    int event = 0, error = 0, major = 2, minor = 0;
    if (XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error) == 0
        || XIQueryVersion(m_display, &major, &minor) != Success)
        m_xiOpcode = -1;
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SharedHotKeyManager::processPendingEvents);
    qCInfo(lcKeyboard, "X11 key grab connection opened");
    return std::nullopt;
}

std::optional<QString> SharedHotKeyManager::registerHotKey(quint32 id, const HotKeyRegistration& registration)
{
    unregisterHotKey(id);
    if (const std::optional<QString> failure = openDisplay())
        return failure;
    Armed armed{registration, 0, registration.shortcut.x11ModifierMask()};
    armed.keyCode = XKeysymToKeycode(m_display, KeyboardShortcut::x11KeySym(registration.shortcut.keyName));
    if (armed.keyCode == 0)
        return QStringLiteral("The key “%1” is not on this keyboard")
            .arg(KeyboardShortcut::keyDisplayName(registration.shortcut.keyName));
    if (!registration.consumeKey && m_xiOpcode < 0)
        return QStringLiteral("This X server cannot report keys without taking them (no XInput 2); turn on "
                              "“Consume Key” to use this shortcut");
    if (registration.consumeKey) {
        if (const std::optional<QString> failure = grab(armed))
            return failure;
    }
    m_registrations.insert(id, armed);
    updateRawSelection();
    m_notifier->setEnabled(true);
    qCInfo(lcKeyboard, "Listening for %lld shortcut(s)", qint64(m_registrations.size()));
    return std::nullopt;
}

void SharedHotKeyManager::unregisterHotKey(quint32 id)
{
    const auto found = m_registrations.find(id);
    if (found == m_registrations.end())
        return;
    const Armed armed = *found;
    m_registrations.erase(found);
    if (armed.registration.consumeKey)
        ungrab(armed);
    updateRawSelection();
    if (m_registrations.isEmpty() && m_notifier)
        m_notifier->setEnabled(false);
    // Wait until the server has let go: a key pressed right after stop must
    // reach the window in front.
    XSync(m_display, False);
}

std::optional<QString> SharedHotKeyManager::grab(const Armed& armed)
{
    // Another registration of ours holds the same grab already.
    for (const Armed& other : std::as_const(m_registrations)) {
        if (other.registration.consumeKey && other.keyCode == armed.keyCode && other.modifiers == armed.modifiers)
            return std::nullopt;
    }
    const Window root = DefaultRootWindow(m_display);
    XSync(m_display, False);
    lastXError = 0;
    XErrorHandler previous = XSetErrorHandler(recordXError);
    for (unsigned int locks : ignoredLocks)
        XGrabKey(m_display, int(armed.keyCode), armed.modifiers | locks, root, False, GrabModeAsync, GrabModeAsync);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    if (lastXError == 0)
        return std::nullopt;
    for (unsigned int locks : ignoredLocks)
        XUngrabKey(m_display, int(armed.keyCode), armed.modifiers | locks, root);
    XSync(m_display, False);
    return QStringLiteral("The shortcut %1 is already taken by another program").arg(armed.registration.shortcut.displayText());
}

void SharedHotKeyManager::ungrab(const Armed& armed)
{
    for (const Armed& other : std::as_const(m_registrations)) {
        if (other.registration.consumeKey && other.keyCode == armed.keyCode && other.modifiers == armed.modifiers)
            return;
    }
    const Window root = DefaultRootWindow(m_display);
    for (unsigned int locks : ignoredLocks)
        XUngrabKey(m_display, int(armed.keyCode), armed.modifiers | locks, root);
}

void SharedHotKeyManager::updateRawSelection()
{
    if (m_xiOpcode < 0)
        return;
    bool wanted = false;
    for (const Armed& armed : std::as_const(m_registrations))
        wanted = wanted || !armed.registration.consumeKey;
    if (wanted == m_rawSelected)
        return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (wanted)
        XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    XISelectEvents(m_display, DefaultRootWindow(m_display), &mask, 1);
    XFlush(m_display);
    m_rawSelected = wanted;
}

void SharedHotKeyManager::processPendingEvents()
{
    if (!m_display)
        return;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == KeyPress) {
            handleKey(event.xkey.keycode, event.xkey.state, event.xkey.time);
            continue;
        }
        XGenericEventCookie* cookie = &event.xcookie;
        if (event.type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
            continue;
        if (cookie->evtype == XI_RawKeyPress) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            // Raw events carry no modifier state: ask for the one in force.
            XkbStateRec state{};
            XkbGetState(m_display, XkbUseCoreKbd, &state);
            handleKey(unsigned(raw->detail), state.mods, raw->time);
        }
        XFreeEventData(m_display, cookie);
    }
}

void SharedHotKeyManager::handleKey(unsigned int keyCode, unsigned int modifiers, unsigned long time)
{
    // A grabbed key can arrive both as the grab's key press and as a raw
    // event; they share the server's time, and count once.
    if (time == m_lastTime && keyCode == m_lastKeyCode)
        return;
    modifiers &= matchedModifiers;
    for (const Armed& armed : std::as_const(m_registrations)) {
        if (armed.keyCode != keyCode || armed.modifiers != modifiers)
            continue;
        m_lastTime = time;
        m_lastKeyCode = keyCode;
        if (armed.registration.onFired)
            armed.registration.onFired();
        return;
    }
}
