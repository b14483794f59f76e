#include "platform/permissionprober.h"

#include "../support/privatebus.h"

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
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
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
