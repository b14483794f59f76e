#include "nodes/system/notificationaction.h"

#include "nodes/system/systemtestsupport.h"
#include "support/privatebus.h"
#include "support/recordingopener.h"

#include <QDBusArgument>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The arguments of every Notify the mock server received, in order.
QList<QVariantList> notifyCalls(PrivateBus& bus)
{
    const QDBusMessage reply = bus.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                            "org.freedesktop.DBus.Mock", "GetMethodCalls", { QStringLiteral("Notify") });
    QList<QVariantList> calls;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return calls;
    const QDBusArgument rows = reply.arguments().constFirst().value<QDBusArgument>();
    rows.beginArray();
    while (!rows.atEnd()) {
        qulonglong stamp = 0;
        rows.beginStructure();
        rows >> stamp;
        QVariantList arguments;
        rows.beginArray();
        while (!rows.atEnd()) {
            QDBusVariant value;
            rows >> value;
            QVariant plain = value.variant();
            if (plain.canConvert<QDBusArgument>()) {
                // Lists and maps arrive still marshalled.
                const QDBusArgument inner = plain.value<QDBusArgument>();
                if (inner.currentType() == QDBusArgument::ArrayType) {
                    QStringList list;
                    inner >> list;
                    plain = list;
                } else {
                    QVariantMap map;
                    inner >> map;
                    plain = map;
                }
            }
            arguments << plain;
        }
        rows.endArray();
        rows.endStructure();
        calls << arguments;
    }
    rows.endArray();
    return calls;
}

// A notification server that is stopped or hung: it takes each call and
// never answers, and sends no error back either.
class SilentNotificationServer final : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        message.setDelayedReply(true);
        return true;
    }
};

} // namespace

TEST(NotificationAction, ADeniedPermissionIsReportedAndNothingPosted)
{
    auto notifications = std::make_shared<DesktopNotifications>(QDBusConnection(QStringLiteral("not-connected")));
    NotificationActionExecutor executor(std::make_shared<FixedProber>(PermissionStatus::denied), notifications);
    TestRunContext context;
    const Payload out = *executor.execute(systemNode("action.notification", { { "title", AnyCodable("  {{missing}} ") } }),
                                          { { "keep", PayloadValue::string("k") } }, *context.context).as<Payload>();
    EXPECT_EQ(out, (Payload { { "notified", PayloadValue::boolean(false) }, { "title", PayloadValue::string("") },
                              { "body", PayloadValue::string("") },
                              { "error", PayloadValue::string("permission_denied: notifications") } }));
}

TEST(NotificationAction, ClickTargetsOpenOnlyWhatIsSafe)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("report.txt");
    QFile(file).open(QIODevice::WriteOnly);
    struct Case {
        QString target;
        QStringList opened;
        QStringList revealed;
    };
    const Case cases[] = {
        { "example.org/page", { "https://example.org/page" }, {} },
        { " https://example.org ", { "https://example.org" }, {} },
        { "mailto:me@example.org", { "mailto:me@example.org" }, {} },
        { file, {}, { file } },
        { QUrl::fromLocalFile(file).toString(), {}, { file } },
        { dir.filePath("gone/x.txt"), { QUrl::fromLocalFile(dir.filePath("gone")).toString() }, {} },
        { "~/", {}, { QDir::homePath() + "/" } },
        { "vnc://host", {}, {} },
        { "javascript:alert(1)", {}, {} },   // has no "://": becomes an https address that does not parse as one host
        { "ftp://example.org", {}, {} },
        { "", {}, {} },
    };
    for (const Case& c : cases) {
        RecordingOpener opener;
        openNotificationTarget(c.target, opener);
        EXPECT_EQ(opener.opened, c.opened) << c.target.toStdString();
        EXPECT_EQ(opener.revealed, c.revealed) << c.target.toStdString();
    }
}

// The notification server on a private bus: what Notify receives, and a
// click through ActionInvoked.
TEST(NotificationAction, PostsThroughTheNotificationServerAndOpensTheClickedTarget)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << "notification server test skipped: " << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    ASSERT_TRUE(bus.startMock("notification_daemon", "org.freedesktop.Notifications", false));

    auto notifications = std::make_shared<DesktopNotifications>(bus.connection());
    auto opener = std::make_shared<RecordingOpener>();
    NotificationDelegate delegate(notifications, opener);
    NotificationActionExecutor executor(std::make_shared<FixedProber>(PermissionStatus::notDetermined), notifications);
    TestRunContext context;

    const Payload out = *executor.execute(systemNode("action.notification", { { "title", AnyCodable("Done {{n}}") },
                                                                             { "body", AnyCodable(" {{n}} files\n") },
                                                                             { "actionURL", AnyCodable("example.org/{{n}}") },
                                                                             { "forceDisplay", AnyCodable("false") } }),
                                          { { "n", PayloadValue::number(3) } }, *context.context).as<Payload>();
    EXPECT_EQ(out, (Payload { { "notified", PayloadValue::boolean(true) }, { "title", PayloadValue::string("Done 3.0") },
                              { "body", PayloadValue::string("3.0 files") } }));
    // Without a target: no actions.
    executor.execute(systemNode("action.notification"), {}, *context.context);

    const QList<QVariantList> calls = notifyCalls(bus);
    ASSERT_EQ(calls.size(), 2);
    const QVariantList& first = calls[0];
    ASSERT_EQ(first.size(), 8);
    EXPECT_EQ(first[0].toString(), "Ferrowisps");
    EXPECT_EQ(first[1].toUInt(), 0u);
    EXPECT_EQ(first[3].toString(), "Done 3.0");
    EXPECT_EQ(first[4].toString(), "3.0 files");
    EXPECT_EQ(first[5].toStringList(), (QStringList { "default", "Open" }));
    EXPECT_EQ(first[6].toMap().value("desktop-entry").toString(), "ferrowisps");
    EXPECT_EQ(first[7].toInt(), -1);
    EXPECT_EQ(calls[1][3].toString(), "Ferrowisps");
    EXPECT_TRUE(calls[1][5].toStringList().isEmpty());

    // The first notice (id 1) is clicked.
    const QDBusMessage emitted = bus.call("org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock", "EmitSignal",
                                              { "org.freedesktop.Notifications", "ActionInvoked", "us",
                                                QVariant(QVariantList { QVariant(1u), QVariant(QStringLiteral("default")) }) });
    ASSERT_EQ(emitted.type(), QDBusMessage::ReplyMessage) << emitted.errorMessage().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { delegate.waitForOpenings(); return !opener->openedURLs().isEmpty(); }, 10000));
    EXPECT_EQ(opener->openedURLs(), QStringList { "https://example.org/3.0" });
}

// The buses of the tests start no service of the machine on demand: where a
// notification daemon was installed but could not start, the missing-server
// case saw an activation failure instead of "no service is running".
TEST(NotificationAction, TheTestBusesStartNoInstalledService)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << "private bus test skipped: " << missing.toStdString();
    PrivateBus bus;
    QList<QDBusConnection> buses{bus.connection()};
    if (qEnvironmentVariable("FERROWISPS_IN_TEST_SESSION") == "1")
        buses << QDBusConnection::sessionBus();
    for (QDBusConnection& connection : buses) {
        const QDBusReply<QStringList> names = connection.interface()->activatableServiceNames();
        ASSERT_TRUE(names.isValid()) << names.error().message().toStdString();
        EXPECT_EQ(names.value(), QStringList{"org.freedesktop.DBus"});
    }
}

// No service, or one that takes the call and never answers (stopped or
// hung): either way the node fails with a plain message, and a silent one
// holds the run no longer than the answer limit.
TEST(NotificationAction, AMissingOrSilentServerFailsTheNodePlainly)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << "notification server test skipped: " << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    auto notifications = std::make_shared<DesktopNotifications>(bus.connection());
    NotificationActionExecutor executor(std::make_shared<FixedProber>(PermissionStatus::notDetermined), notifications);
    TestRunContext context;
    const auto failure = [&]() -> std::string {
        try {
            executor.execute(systemNode("action.notification"), {}, *context.context);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "no error";
    };
    EXPECT_EQ(failure(), "No notification service is running on this desktop (org.freedesktop.Notifications)");

    // The stand-in owns the name on a connection of its own and keeps
    // every call unanswered.
    const QString standInName = QStringLiteral("silent-notifications");
    {
        QDBusConnection standIn = QDBusConnection::connectToBus(bus.address(), standInName);
        SilentNotificationServer silent;
        ASSERT_TRUE(standIn.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath));
        ASSERT_TRUE(standIn.registerService(QStringLiteral("org.freedesktop.Notifications")));
        QElapsedTimer waited;
        waited.start();
        EXPECT_EQ(failure(), "The notification service is not answering (org.freedesktop.Notifications): nothing was shown");
        EXPECT_LT(waited.elapsed(), DesktopNotifications::answerLimitMs + 2000);
        standIn.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
    QDBusConnection::disconnectFromBus(standInName);
}

TEST(NotificationAction, ANoticeThatIsNotForcedIsHeldBackWhileTheApplicationIsInFront)
{
    auto notifications = std::make_shared<DesktopNotifications>(QDBusConnection(QStringLiteral("not-connected")));
    notifications->setApplicationActive(true);
    EXPECT_EQ(notifications->post({ "t", "b", false, {} }), 0u);
    // A forced one goes to the server (which is missing here).
    EXPECT_FALSE(notifications->post({ "t", "b", true, {} }).has_value());
}
