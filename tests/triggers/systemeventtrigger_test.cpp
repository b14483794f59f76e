#include "../support/fakeportal.h"
#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"
#include "../support/privatebus.h"

#include "platform/colorschemeprovider.h"
#include "triggers/systemeventtrigger.h"
#include "triggers/systemsources.h"
#include "support/triggerfires.h"

#include <QDBusVariant>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

WorkflowNode systemNode(const AnyCodable::Map& config)
{
    return WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.system_event"), QPointF(), config);
}

AnyCodable::Map eventConfig(const char* event)
{
    return {{QStringLiteral("event"), AnyCodable(QString::fromLatin1(event))}};
}

class FakeNetwork final : public NetworkPathMonitoring {
public:
    explicit FakeNetwork(FakeNetwork** slot) : m_slot(slot) { *m_slot = this; }
    ~FakeNetwork() override { *m_slot = nullptr; }
    void start() override { report(NetworkPath{QStringLiteral("wifi"), true, false}); }
    void stop() override { }
    void report(const NetworkPath& path)
    {
        if (onPathUpdate)
            onPathUpdate(path);
    }

private:
    FakeNetwork** m_slot;
};

class FakeBluetooth final : public BluetoothObserving {
public:
    void startObserving() override
    {
        ++starts;
        if (deny && onDegradedAccess)
            onDegradedAccess(BluetoothAccessState::denied);
    }
    void stopObserving() override { ++stops; }
    int starts = 0;
    int stops = 0;
    bool deny = false;
};

struct Kit {
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    FixedColorSchemeProvider scheme;
    FakeNetwork* network = nullptr;
    SystemEventSources sources()
    {
        return SystemEventSources{
            .clock = clock,
            .scheduler = scheduler,
            .colorScheme = scheme,
            .networkMonitors = [this] { return std::make_unique<FakeNetwork>(&network); },
        };
    }
};

BluetoothDeviceInfo bluetoothDevice(const char* name, bool paired, std::optional<qint64> vendor = {},
                                    std::optional<qint64> product = {})
{
    return BluetoothDeviceInfo{QString::fromUtf8(name), QStringLiteral("00:11:22:33:44:55"), paired, 0x240418,
                               QStringLiteral("headphones"), QStringLiteral("classic"), vendor, product, false};
}

} // namespace

TEST(SystemEventTrigger, AppearanceAndNetwork)
{
    Kit kit;
    SystemEventTrigger dark(systemNode(eventConfig("dark_mode")), kit.sources());
    Fires fires;
    fires.attach(dark);
    dark.start();
    kit.scheme.setColorScheme(ColorScheme::Dark);
    kit.scheme.setColorScheme(ColorScheme::Light);
    ASSERT_EQ(fires.payloads.size(), 2);
    EXPECT_EQ(fires.payloads.at(0).size(), 3);
    EXPECT_EQ(fires.payloads.at(0).data.value(QStringLiteral("isDarkMode")), PayloadValue::boolean(true));
    EXPECT_EQ(fires.payloads.at(1).data.value(QStringLiteral("isDarkMode")), PayloadValue::boolean(false));
    dark.stop();
    kit.scheme.setColorScheme(ColorScheme::Dark);
    EXPECT_EQ(fires.payloads.size(), 2);

    // The network as it is at start is no change; a burst delivers once, a
    // second after its last update, with the last path.
    SystemEventTrigger network(systemNode(eventConfig("network_changed")), kit.sources());
    Fires networkFires;
    networkFires.attach(network);
    network.start();
    ASSERT_NE(kit.network, nullptr);
    kit.scheduler.advance(5);
    EXPECT_TRUE(networkFires.payloads.isEmpty());
    kit.network->report(NetworkPath{QStringLiteral("other"), true, false});
    kit.scheduler.advance(0.2);
    kit.network->report(NetworkPath{QStringLiteral("other"), false, false});
    kit.scheduler.advance(0.2);
    kit.network->report(NetworkPath{QStringLiteral("wired"), true, true});
    kit.scheduler.advance(0.99);
    EXPECT_TRUE(networkFires.payloads.isEmpty());
    kit.clock.advance(2);
    kit.scheduler.advance(0.01);
    ASSERT_EQ(networkFires.payloads.size(), 1);
    const Payload& changed = networkFires.payloads.first();
    EXPECT_EQ(changed.size(), 5);
    EXPECT_EQ(changed.data.value(QStringLiteral("networkType")).stringValue(), QStringLiteral("wired"));
    EXPECT_EQ(changed.data.value(QStringLiteral("isConnected")), PayloadValue::boolean(true));
    EXPECT_EQ(changed.data.value(QStringLiteral("isExpensive")), PayloadValue::boolean(true));
    EXPECT_EQ(changed.data.value(QStringLiteral("timestamp")).stringValue(), QStringLiteral("2026-01-01T12:00:02Z"));

    // Stopped with a delivery pending: nothing follows.
    kit.network->report(NetworkPath{QStringLiteral("other"), false, false});
    network.stop();
    kit.scheduler.advance(5);
    EXPECT_EQ(networkFires.payloads.size(), 1);

    // An unknown event arms nothing.
    SystemEventTrigger unknown(systemNode(eventConfig("lid_closed")), kit.sources());
    Fires unknownFires;
    unknownFires.attach(unknown);
    unknown.start();
    kit.scheme.setColorScheme(ColorScheme::Light);
    unknown.stop();
    EXPECT_TRUE(unknownFires.payloads.isEmpty());
}

TEST(SystemEventTrigger, BluetoothFiltersAndPayloads)
{
    Kit kit;
    auto observer = std::make_shared<FakeBluetooth>();
    SystemEventTrigger connected(systemNode({{QStringLiteral("event"), AnyCodable(QStringLiteral("bluetooth_connected"))},
                                             {QStringLiteral("bluetoothDeviceFilter"), AnyCodable(QStringLiteral("phone"))}}),
                                 kit.sources(), observer);
    Fires fires;
    fires.attach(connected);
    connected.start();
    EXPECT_EQ(observer->starts, 1);
    ASSERT_TRUE(observer->onDeviceConnected);
    EXPECT_FALSE(observer->onDeviceDisconnected) << "a connect trigger leaves the other callback unset";
    observer->onDeviceConnected(bluetoothDevice("Keyboard", true));
    observer->onDeviceConnected(bluetoothDevice("My Phone", false));  // paired only, by default
    observer->onDeviceConnected(bluetoothDevice("My PHONE", true));
    observer->onDeviceConnected(bluetoothDevice("Old phone", true, 1452, 613));
    ASSERT_EQ(fires.payloads.size(), 2);
    const Payload& plain = fires.payloads.at(0);
    EXPECT_EQ(plain.size(), 8);
    EXPECT_EQ(plain.data.value(QStringLiteral("event")).stringValue(), QStringLiteral("bluetooth_connected"));
    EXPECT_EQ(plain.data.value(QStringLiteral("deviceName")).stringValue(), QStringLiteral("My PHONE"));
    EXPECT_EQ(plain.data.value(QStringLiteral("deviceAddress")).stringValue(), QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(plain.data.value(QStringLiteral("deviceKind")).stringValue(), QStringLiteral("headphones"));
    EXPECT_EQ(plain.data.value(QStringLiteral("transport")).stringValue(), QStringLiteral("classic"));
    EXPECT_EQ(plain.data.value(QStringLiteral("isPaired")), PayloadValue::boolean(true));
    EXPECT_EQ(plain.data.value(QStringLiteral("deviceClass")), PayloadValue::number(0x240418));
    const Payload& ids = fires.payloads.at(1);
    EXPECT_EQ(ids.size(), 10);
    EXPECT_EQ(ids.data.value(QStringLiteral("vendorID")), PayloadValue::string(QStringLiteral("1452")));
    EXPECT_EQ(ids.data.value(QStringLiteral("productID")), PayloadValue::string(QStringLiteral("613")));

    connected.stop();
    EXPECT_EQ(observer->stops, 1);
    EXPECT_FALSE(observer->onDeviceConnected);
    EXPECT_FALSE(observer->onDegradedAccess);

    // Disconnections use their own fields: unpaired devices allowed here.
    observer->deny = false;
    SystemEventTrigger disconnected(systemNode({{QStringLiteral("event"), AnyCodable(QStringLiteral("bluetooth_disconnected"))},
                                                {QStringLiteral("bluetoothPairedOnlyDisconnect"), AnyCodable(false)},
                                                {QStringLiteral("bluetoothDeviceFilter"), AnyCodable(QStringLiteral("phone"))}}),
                                    kit.sources(), observer);
    Fires disconnectFires;
    disconnectFires.attach(disconnected);
    disconnected.start();
    observer->onDeviceDisconnected(bluetoothDevice("Keyboard", false));
    ASSERT_EQ(disconnectFires.payloads.size(), 1);
    EXPECT_EQ(disconnectFires.payloads.first().data.value(QStringLiteral("isPaired")), PayloadValue::boolean(false));
    disconnected.stop();

    // Access refused: recorded, nothing delivered, still armed.
    auto refused = std::make_shared<FakeBluetooth>();
    refused->deny = true;
    SystemEventTrigger denied(systemNode(eventConfig("bluetooth_connected")), kit.sources(), refused);
    denied.start();
    EXPECT_EQ(denied.bluetoothDegradedAccess(), BluetoothAccessState::denied);
    denied.stop();
    EXPECT_FALSE(denied.bluetoothDegradedAccess());

    // Without an injected observer every start makes a new one.
    int made = 0;
    SystemEventSources sources = kit.sources();
    sources.bluetoothObservers = [&made]() -> std::unique_ptr<BluetoothObserving> {
        ++made;
        return std::make_unique<FakeBluetooth>();
    };
    SystemEventTrigger fresh(systemNode(eventConfig("bluetooth_disconnected")), sources);
    fresh.start();
    fresh.stop();
    fresh.start();
    EXPECT_EQ(made, 2);
}

TEST(MountTable, ParsesAndPicksVolumes)
{
    const QByteArray table =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "25 22 0:22 / /proc rw shared:12 - proc proc rw\n"
        "90 22 8:17 / /media/anna/My\\040Backup rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
        "91 22 7:0 / /run/media/anna/Disk rw shared:51 - iso9660 /dev/loop0 ro\n"
        "92 22 0:50 / /home/anna/server rw shared:52 - fuse.sshfs anna@host:/ rw\n"
        "93 22 0:51 / /run/user/1000/gvfs rw shared:53 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
        "94 22 0:52 / /mnt/share rw shared:54 - cifs //nas/share rw\n"
        "95 22 8:3 / /boot rw shared:55 - ext4 /dev/sda3 rw\n"
        "96 22 7:1 / /snap/core/1 ro shared:56 - squashfs /dev/loop1 ro\n"
        "broken line\n";
    const QList<MountEntry> entries = parseMountInfo(table);
    ASSERT_EQ(entries.size(), 9);
    EXPECT_EQ(entries.at(2), (MountEntry{QStringLiteral("/media/anna/My Backup"), QStringLiteral("/dev/sdb1"), QStringLiteral("vfat")}));
    QStringList volumes;
    for (const MountEntry& entry : entries) {
        if (isUserVolume(entry, QStringLiteral("/home/anna")))
            volumes << entry.mountPoint;
    }
    EXPECT_EQ(volumes, (QStringList{QStringLiteral("/media/anna/My Backup"), QStringLiteral("/run/media/anna/Disk"),
                                    QStringLiteral("/home/anna/server"), QStringLiteral("/mnt/share")}));
}

TEST(SystemEventTrigger, VolumesFromTheMountTable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mountinfo"));
    auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    const QByteArray root = "22 1 8:2 / / rw shared:1 - ext4 /dev/sda2 rw\n";
    const QByteArray backup = "90 22 8:17 / /media/anna/Backup rw shared:50 - vfat /dev/sdb1 rw\n";
    write(root);
    MountTableWatcher watcher(path);
    QStringList mounted, unmounted;
    watcher.onMounted = [&](const QString& point) { mounted << point; };
    watcher.onUnmounted = [&](const QString& point) { unmounted << point; };
    ASSERT_TRUE(watcher.start());
    watcher.rescan();
    EXPECT_TRUE(mounted.isEmpty()) << "volumes present at start are no events";
    write(root + backup);
    watcher.rescan();
    EXPECT_EQ(mounted, QStringList{QStringLiteral("/media/anna/Backup")});
    write(root);
    watcher.rescan();
    EXPECT_EQ(unmounted, QStringList{QStringLiteral("/media/anna/Backup")});

    Kit kit;
    SystemEventTrigger trigger(systemNode(eventConfig("volume_mount")), kit.sources());
    Fires fires;
    fires.attach(trigger);
    trigger.handleVolume(QStringLiteral("/media/anna/Backup"), QStringLiteral("volume_mount"));
    trigger.handleVolume(QString(), QStringLiteral("volume_unmount"));
    ASSERT_EQ(fires.payloads.size(), 2);
    EXPECT_EQ(fires.payloads.at(0).size(), 4);
    EXPECT_EQ(fires.payloads.at(0).data.value(QStringLiteral("volumeName")).stringValue(), QStringLiteral("Backup"));
    EXPECT_EQ(fires.payloads.at(0).data.value(QStringLiteral("volumePath")).stringValue(), QStringLiteral("/media/anna/Backup"));
    EXPECT_EQ(fires.payloads.at(1).data.value(QStringLiteral("volumeName")).stringValue(), QString());
    EXPECT_EQ(fires.payloads.at(1).data.value(QStringLiteral("event")).stringValue(), QStringLiteral("volume_unmount"));
}

namespace {

// logind on a private bus with one session, "c7", of this user; the
// watcher finds it through XDG_SESSION_ID.
class MockLogind {
public:
    explicit MockLogind(PrivateBus& bus) : m_bus(bus) { }
    bool start()
    {
        if (!m_bus.startMock(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"), true))
            return false;
        qputenv("XDG_SESSION_ID", "c7");
        return ok(m_bus.call(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddSession"),
                             {QStringLiteral("c7"), QStringLiteral("seat0"), quint32(::getuid()), QStringLiteral("anna"), true}));
    }
    bool prepareForSleep(bool sleeping)
    {
        return ok(m_bus.call(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
                             {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                              QStringLiteral("b"), QVariantList{sleeping}}));
    }
    bool session(const QString& method, const QList<QVariant>& arguments = {})
    {
        return ok(m_bus.call(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/c7"),
                             QStringLiteral("org.freedesktop.login1.Session"), method, arguments));
    }

private:
    static bool ok(const QDBusMessage& reply)
    {
        if (reply.type() == QDBusMessage::ErrorMessage)
            ADD_FAILURE() << reply.errorMessage().toStdString();
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    PrivateBus& m_bus;
};

} // namespace

TEST(SystemEventTrigger, SleepWakeAndLockFromLogind)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    MockLogind logind(bus);
    ASSERT_TRUE(logind.start());

    Kit kit;
    SystemEventSources sources = kit.sources();
    sources.systemBusAddress = bus.address();
    QHash<QString, std::shared_ptr<SystemEventTrigger>> triggers;
    QHash<QString, Fires> fires;
    for (const char* event : {"sleep", "wake", "screen_lock", "screen_unlock"}) {
        auto trigger = std::make_shared<SystemEventTrigger>(systemNode(eventConfig(event)), sources);
        fires[QString::fromLatin1(event)].attach(*trigger);
        trigger->start();
        triggers.insert(QString::fromLatin1(event), trigger);
    }
    auto count = [&](const char* event) { return fires.value(QString::fromLatin1(event)).payloads.size(); };

    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(waitUntil([&] { return count("sleep") == 1; }));
    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(waitUntil([&] { return count("wake") == 1; }));
    const Payload wake = fires.value(QStringLiteral("wake")).payloads.first();
    EXPECT_EQ(wake.size(), 2);
    EXPECT_EQ(wake.data.value(QStringLiteral("event")).stringValue(), QStringLiteral("wake"));
    EXPECT_EQ(wake.data.value(QStringLiteral("timestamp")).stringValue(), QStringLiteral("2026-01-01T12:00:00Z"));

    // The locker's hint and loginctl's signal tell the same lock once.
    ASSERT_TRUE(logind.session(QStringLiteral("SetLockedHint"), {true}));
    ASSERT_TRUE(waitUntil([&] { return count("screen_lock") == 1; }));
    ASSERT_TRUE(logind.session(QStringLiteral("Lock")));
    ASSERT_TRUE(logind.session(QStringLiteral("Unlock")));
    ASSERT_TRUE(waitUntil([&] { return count("screen_unlock") == 1; }));
    ASSERT_TRUE(logind.session(QStringLiteral("SetLockedHint"), {false}));
    ASSERT_TRUE(logind.session(QStringLiteral("Lock")));
    ASSERT_TRUE(waitUntil([&] { return count("screen_lock") == 2; }));
    EXPECT_EQ(count("screen_unlock"), 1);
    EXPECT_EQ(count("sleep"), 1);
    EXPECT_EQ(count("wake"), 1);

    // Stopped: the next sleep reaches nothing; the wake signal sent after
    // it shows that it has been handled.
    triggers.value(QStringLiteral("sleep"))->stop();
    ASSERT_TRUE(logind.prepareForSleep(true));
    ASSERT_TRUE(logind.prepareForSleep(false));
    ASSERT_TRUE(waitUntil([&] { return count("wake") == 2; }));
    EXPECT_EQ(count("sleep"), 1);
    triggers.clear();
    qunsetenv("XDG_SESSION_ID");
}
