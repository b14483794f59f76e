#include "platform/permissionprober.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class FakeFacts final : public PermissionFacts {
public:
    bool notificationServerRunning() const override { return notifications; }
    bool waylandSession() const override { return wayland; }
    bool xTestDisplayAvailable() const override { return xTest; }
    Access photoLibraryFolder() const override { return photos; }
    Access bluez() const override { return bluetooth; }

    bool notifications = false;
    bool wayland = false;
    bool xTest = false;
    Access photos = Access::missing;
    Access bluetooth = Access::missing;
};

// A private bus daemon for one test, stopped with it.
class PrivateBus {
public:
    PrivateBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        for (QProcess* process : m_children) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    const QString& address() const { return m_address; }

    // Starts a dbusmock template on this bus and waits until `service` is owned.
    bool startMock(const QString& templateName, const QString& service, bool systemBus)
    {
        const QString name = QStringLiteral("mock-") + service;
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, name);
        QDBusServiceWatcher watcher(service, connection, QDBusServiceWatcher::WatchForRegistration);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(systemBus ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS") : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        process->setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock")};
        if (systemBus)
            arguments << QStringLiteral("--system");
        arguments << QStringLiteral("--template") << templateName;
        // The system interpreter: python3-dbusmock is a Debian package.
        process->start(QStringLiteral("/usr/bin/python3"), arguments);
        m_children.append(process);
        if (!connection.interface()->isServiceRegistered(service).value())
            loop.exec();
        const bool owned = connection.interface()->isServiceRegistered(service).value();
        QDBusConnection::disconnectFromBus(name);
        return owned;
    }

private:
    QProcess m_daemon;
    QString m_address;
    QList<QProcess*> m_children;
};

} // namespace

TEST(PermissionProber, MapsTheSessionsFacts)
{
    using Access = PermissionFacts::Access;
    auto facts = std::make_shared<FakeFacts>();
    const SystemPermissionProber prober(facts);

    struct Case { bool notifications; PermissionStatus expected; };
    for (const Case& c : {Case{true, PermissionStatus::granted}, Case{false, PermissionStatus::notDetermined}}) {
        facts->notifications = c.notifications;
        EXPECT_EQ(prober.status(PermissionKind::notifications), c.expected);
    }

    struct Display { bool wayland; bool xTest; PermissionStatus expected; };
    const Display displays[] = {
        {false, true, PermissionStatus::granted},
        {false, false, PermissionStatus::denied},   // no display: never notDetermined
        {true, true, PermissionStatus::denied},     // X11 clients cannot reach a Wayland session
    };
    for (const Display& d : displays) {
        facts->wayland = d.wayland;
        facts->xTest = d.xTest;
        EXPECT_EQ(prober.status(PermissionKind::accessibility), d.expected);
    }

    struct Folder { Access access; PermissionStatus photos; PermissionStatus bluetooth; };
    const Folder folders[] = {
        {Access::missing, PermissionStatus::notDetermined, PermissionStatus::notDetermined},
        {Access::refused, PermissionStatus::denied, PermissionStatus::denied},
        {Access::available, PermissionStatus::granted, PermissionStatus::granted},
    };
    for (const Folder& f : folders) {
        facts->photos = f.access;
        facts->bluetooth = f.access;
        EXPECT_EQ(prober.status(PermissionKind::photoLibrary), f.photos);
        EXPECT_EQ(prober.status(PermissionKind::bluetooth), f.bluetooth);
    }
}

TEST(PermissionProber, ThePhotoLibraryFolder)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("not-a-folder"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    using Access = PermissionFacts::Access;
    struct Case { QString folder; Access access; };
    const Case cases[] = {{dir.filePath("missing"), Access::missing}, {dir.filePath("not-a-folder"), Access::refused}, {dir.path(), Access::available}};
    for (const Case& c : cases)
        EXPECT_EQ(SystemPermissionFacts({{}, {}, c.folder}).photoLibraryFolder(), c.access) << c.folder.toStdString();
}

TEST(PermissionProber, AnswersFromAPrivateBus)
{
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const SystemPermissionProber prober(std::make_shared<SystemPermissionFacts>(
        SystemPermissionFacts::Places{bus.address(), bus.address(), {}}));
    EXPECT_EQ(prober.status(PermissionKind::notifications), PermissionStatus::notDetermined);
    EXPECT_EQ(prober.status(PermissionKind::bluetooth), PermissionStatus::notDetermined);

    ASSERT_TRUE(bus.startMock(QStringLiteral("notification_daemon"), QStringLiteral("org.freedesktop.Notifications"), false));
    EXPECT_EQ(prober.status(PermissionKind::notifications), PermissionStatus::granted);
    ASSERT_TRUE(bus.startMock(QStringLiteral("bluez5"), QStringLiteral("org.bluez"), true));
    EXPECT_EQ(prober.status(PermissionKind::bluetooth), PermissionStatus::granted);
}

TEST(PermissionProber, AccessibilityWithoutADisplayIsDenied)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    EXPECT_EQ(SystemPermissionProber().status(PermissionKind::accessibility), PermissionStatus::denied);
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}
