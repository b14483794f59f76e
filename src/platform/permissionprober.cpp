#include "platform/permissionprober.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

namespace {

// A connection to the given bus address, or the standard bus. Named
// connections are made once per address and shared, as Qt keeps them.
QDBusConnection busConnection(const QString& address, QDBusConnection::BusType standard)
{
    if (address.isEmpty())
        return standard == QDBusConnection::SessionBus ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    const QString name = QStringLiteral("ferrowisps-permissions-") + address;
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    return QDBusConnection::connectToBus(address, name);
}

bool serviceRegistered(const QDBusConnection& bus, const QString& service)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const auto reply = bus.interface()->isServiceRegistered(service);
    return reply.isValid() && reply.value();
}

} // namespace

bool SystemPermissionFacts::notificationServerRunning() const
{
    return serviceRegistered(busConnection(m_places.sessionBus, QDBusConnection::SessionBus),
                             QStringLiteral("org.freedesktop.Notifications"));
}

bool SystemPermissionFacts::waylandSession() const
{
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
           || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

bool SystemPermissionFacts::xTestDisplayAvailable() const
{
    if (qEnvironmentVariable("DISPLAY").isEmpty())
        return false;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    XCloseDisplay(display);
    return available;
}

PermissionFacts::Access SystemPermissionFacts::photoLibraryFolder() const
{
    const QString folder = !m_places.photoLibraryFolder.isEmpty()
                               ? m_places.photoLibraryFolder
                               : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.exists())
        return Access::missing;
    if (!info.isDir() || ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) != 0)
        return Access::refused;
    return Access::available;
}

PermissionFacts::Access SystemPermissionFacts::bluez() const
{
    const QDBusConnection bus = busConnection(m_places.systemBus, QDBusConnection::SystemBus);
    if (!serviceRegistered(bus, QStringLiteral("org.bluez")))
        return Access::missing;
    // Reading BlueZ's objects is what any Bluetooth use starts with; a policy
    // that refuses this user refuses that call.
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.ObjectManager"),
        QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString error = reply.errorName();
        if (error == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")
            || error == QLatin1String("org.bluez.Error.NotPermitted")
            || error == QLatin1String("org.freedesktop.DBus.Error.AuthFailed"))
            return Access::refused;
        return Access::missing;
    }
    return Access::available;
}

namespace {

// A resource that is not there yet may still come; one that refuses us is a denial.
PermissionStatus statusOf(PermissionFacts::Access access)
{
    switch (access) {
    case PermissionFacts::Access::missing:
        return PermissionStatus::notDetermined;
    case PermissionFacts::Access::refused:
        return PermissionStatus::denied;
    case PermissionFacts::Access::available:
        return PermissionStatus::granted;
    }
    return PermissionStatus::notDetermined;
}

} // namespace

SystemPermissionProber::SystemPermissionProber() : m_facts(std::make_shared<SystemPermissionFacts>()) { }

PermissionStatus SystemPermissionProber::status(PermissionKind kind) const
{
    switch (kind) {
    case PermissionKind::notifications:
        return m_facts->notificationServerRunning() ? PermissionStatus::granted : PermissionStatus::notDetermined;
    case PermissionKind::accessibility:
        return !m_facts->waylandSession() && m_facts->xTestDisplayAvailable() ? PermissionStatus::granted
                                                                              : PermissionStatus::denied;
    case PermissionKind::photoLibrary:
        return statusOf(m_facts->photoLibraryFolder());
    case PermissionKind::bluetooth:
        return statusOf(m_facts->bluez());
    }
    return PermissionStatus::notDetermined;
}
