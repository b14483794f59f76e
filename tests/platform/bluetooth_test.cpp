#include "platform/bluetooth.h"
#include "platform/bluez.h"

#include "../support/fakeportal.h"
#include "../support/manualtimeoutscheduler.h"
#include "../support/privatebus.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace {

BluetoothDeviceInfo device(const QString& address, const QString& name = QStringLiteral("Device"))
{
    BluetoothDeviceInfo info;
    info.name = name;
    info.address = address;
    info.isPaired = true;
    info.deviceKind = QStringLiteral("unknown");
    info.transport = QStringLiteral("ble");
    return info;
}

struct Events {
    QList<BluetoothDeviceInfo> connected;
    QList<BluetoothDeviceInfo> disconnected;
};

} // namespace

TEST(BluetoothDeviceKind, ClassOfDeviceAndHidUsage)
{
    struct Case {
        qint64 classOfDevice;
        std::optional<qint64> usagePage;
        std::optional<qint64> usage;
        const char* kind;
    };
    const Case cases[] = {
        {0x10C, {}, {}, "computer"},          // major 1, laptop
        {0x5A020C, {}, {}, "phone"},          // major 2
        {0x240418, {}, {}, "headphones"},     // major 4, minor bits 0x18
        {0x240404, {}, {}, "audio"},          // major 4, wearable headset
        {0x240414, {}, {}, "audio"},          // loudspeaker
        {0x540, {}, {}, "keyboard"},          // major 5, bits 6-7 = 1
        {0x580, {}, {}, "mouse"},             // = 2
        {0x5C0, {}, {}, "keyboard"},          // = 3, combo
        {0x508, {}, {}, "gamepad"},           // = 0, bits 2-5 = 0x08
        {0x504, {}, {}, "unknown"},           // = 0, joystick
        {0x600, {}, {}, "unknown"},           // imaging
        {0x10C, 1, 6, "computer"},            // the class wins over HID usage
        {0, 1, 2, "mouse"},                   // low energy: HID usage
        {0, 1, 6, "keyboard"},
        {0, 1, 5, "gamepad"},
        {0, 1, 4, "unknown"},
        {0, 12, 1, "unknown"},                // consumer page
        {0, 1, {}, "unknown"},
        {0, {}, {}, "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bluetoothDeviceKind(c.classOfDevice, c.usagePage, c.usage), QString::fromLatin1(c.kind))
            << std::hex << c.classOfDevice;
}

TEST(BluetoothDeviceInfo, ReadFromBlueZProperties)
{
    struct Case {
        QVariantMap properties;
        bool withConnection;
        BluetoothDeviceInfo expected;
    };
    BluetoothDeviceInfo headset{QStringLiteral("My Headset"), QStringLiteral("00:11:22:33:44:55"), true, 0x240418,
                                QStringLiteral("headphones"), QStringLiteral("classic"), 0x046D, 0xB33A, true};
    BluetoothDeviceInfo offlineHeadset = headset;
    offlineHeadset.isConnected = false;
    BluetoothDeviceInfo keys{QStringLiteral("AA:BB:CC:DD:EE:FF"), QStringLiteral("AA:BB:CC:DD:EE:FF"), false, 0,
                             QStringLiteral("keyboard"), QStringLiteral("ble"), std::nullopt, std::nullopt, false};
    BluetoothDeviceInfo named = keys;
    named.name = QStringLiteral("K380");
    named.deviceKind = QStringLiteral("mouse");
    named.vendorID = 15;
    named.productID = 0x1200;
    const Case cases[] = {
        {{{"Address", "00:11:22:33:44:55"}, {"Alias", "My Headset"}, {"Name", "WH-1000"}, {"Paired", true},
          {"Connected", true}, {"Class", 0x240418u}, {"Modalias", "usb:v046DpB33Ad0005"}},
         true, headset},
        // Records of events never say connected.
        {{{"Address", "00:11:22:33:44:55"}, {"Alias", "My Headset"}, {"Name", "WH-1000"}, {"Paired", true},
          {"Connected", true}, {"Class", 0x240418u}, {"Modalias", "usb:v046DpB33Ad0005"}},
         false, offlineHeadset},
        // No name: BlueZ's dashed alias is not a name, the address stands in.
        {{{"Address", "AA:BB:CC:DD:EE:FF"}, {"Alias", "AA-BB-CC-DD-EE-FF"}, {"Appearance", quint16(0x03C1)}},
         true, keys},
        {{{"Address", "AA:BB:CC:DD:EE:FF"}, {"Name", "K380"}, {"Appearance", quint16(0x03C2)},
          {"Modalias", "bluetooth:v000Fp1200d1436"}},
         true, named},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bluezDeviceInfo(c.properties, c.withConnection), c.expected) << c.expected.name.toStdString();

    EXPECT_EQ(bluezHidProperties({{"Appearance", quint16(0x03C4)}}),
              (BluetoothHidProperties{std::nullopt, std::nullopt, 1, 5}));
    EXPECT_EQ(bluezHidProperties({{"Appearance", quint16(0x0040)}, {"Modalias", "garbage"}}), BluetoothHidProperties{});
}

TEST(BluetoothEventReducer, DebouncesDisconnectsAndDropsRepeats)
{
    ManualTimeoutScheduler scheduler;
    BluetoothEventReducer reducer(scheduler);
    Events events;
    reducer.onConnect = [&](const BluetoothDeviceInfo& d) { events.connected << d; };
    reducer.onDisconnect = [&](const BluetoothDeviceInfo& d) { events.disconnected << d; };

    const BluetoothDeviceInfo headset = device(QStringLiteral("A"), QStringLiteral("Headset"));
    const BluetoothDeviceInfo phone = device(QStringLiteral("B"), QStringLiteral("Phone"));

    // Already connected at start: no event; a disconnect after 3 s: one.
    reducer.seedConnected(headset.address);
    reducer.handleConnect(headset);
    EXPECT_TRUE(events.connected.isEmpty());
    reducer.handleDisconnect(headset);
    scheduler.advance(2.9);
    EXPECT_TRUE(events.disconnected.isEmpty());
    scheduler.advance(0.1);
    ASSERT_EQ(events.disconnected.size(), 1);
    EXPECT_EQ(events.disconnected.first(), headset);

    // A disconnect of a device never seen connected is ignored.
    reducer.handleDisconnect(phone);
    scheduler.advance(10);
    EXPECT_EQ(events.disconnected.size(), 1);

    // Two connects: one event. A drop-out of one second: nothing.
    reducer.handleConnect(phone);
    reducer.handleConnect(phone);
    EXPECT_EQ(events.connected.size(), 1);
    reducer.handleDisconnect(phone);
    scheduler.advance(1);
    reducer.handleConnect(phone);
    scheduler.advance(10);
    EXPECT_EQ(events.connected.size(), 1);
    EXPECT_EQ(events.disconnected.size(), 1);

    // Two disconnects 2 s apart: one event, 3 s after the second, with its record.
    reducer.handleDisconnect(phone);
    scheduler.advance(2);
    BluetoothDeviceInfo renamed = phone;
    renamed.name = QStringLiteral("Phone (renamed)");
    reducer.handleDisconnect(renamed);
    scheduler.advance(2.9);
    EXPECT_EQ(events.disconnected.size(), 1);
    scheduler.advance(0.1);
    ASSERT_EQ(events.disconnected.size(), 2);
    EXPECT_EQ(events.disconnected.last().name, QStringLiteral("Phone (renamed)"));

    // Radio off: pending disconnects are dropped and all devices forgotten;
    // each device that comes back is a new connection.
    reducer.handleConnect(headset);
    reducer.handleConnect(phone);
    reducer.handleDisconnect(headset);
    reducer.reset();
    scheduler.advance(10);
    EXPECT_EQ(events.disconnected.size(), 2);
    EXPECT_TRUE(reducer.knownConnected().isEmpty());
    reducer.handleConnect(phone);
    EXPECT_EQ(events.connected.last(), phone);
    EXPECT_EQ(events.connected.size(), 4);
}

TEST(SystemBluetoothSnapshot, MergesConnectedThenOffline)
{
    BluetoothDeviceInfo a = device(QStringLiteral("A"), QStringLiteral("first"));
    BluetoothDeviceInfo aAgain = device(QStringLiteral("A"), QStringLiteral("second"));
    BluetoothDeviceInfo b = device(QStringLiteral("B"));
    BluetoothDeviceInfo c = device(QStringLiteral("C"));
    BluetoothDeviceInfo aOffline = device(QStringLiteral("A"), QStringLiteral("offline"));
    struct Case {
        QList<BluetoothDeviceInfo> connected, offline;
        bool includeOffline;
        QList<BluetoothDeviceInfo> expected;
    };
    const Case cases[] = {
        {{a, b}, {c}, false, {a, b}},
        {{a, b}, {c}, true, {a, b, c}},
        {{a, b, aAgain}, {}, false, {aAgain, b}},      // a repeat keeps its place, takes the later record
        {{a}, {aOffline, c, c}, true, {a, c}},         // an offline record never replaces a connected one
        {{}, {}, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemBluetoothSnapshot::merge(c.connected, c.offline, c.includeOffline), c.expected);
}

namespace {

// BlueZ on a private bus: one adapter "hci0" and devices added through the
// mock's own interface.
class MockBlueZ {
public:
    explicit MockBlueZ(PrivateBus& bus) : m_bus(bus) { }

    bool start()
    {
        if (!m_bus.startMock(QStringLiteral("bluez5"), QStringLiteral("org.bluez"), true))
            return false;
        return mock(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("computer")});
    }
    bool addDevice(const QString& address, const QString& name, const QVariantMap& properties)
    {
        return mock(QStringLiteral("AddDevice"), {QStringLiteral("hci0"), address, name})
               && mock(QStringLiteral("PairDevice"), {QStringLiteral("hci0"), address, qint32(0)})
               && update(address, properties);
    }
    bool update(const QString& address, const QVariantMap& properties)
    {
        return ok(m_bus.call(QStringLiteral("org.bluez"), devicePath(address), QStringLiteral("org.freedesktop.DBus.Mock"),
                             QStringLiteral("UpdateProperties"), {QStringLiteral("org.bluez.Device1"), properties}));
    }
    bool connectDevice(const QString& address) { return mock(QStringLiteral("ConnectDevice"), {QStringLiteral("hci0"), address}); }
    bool disconnectDevice(const QString& address) { return mock(QStringLiteral("DisconnectDevice"), {QStringLiteral("hci0"), address}); }
    bool powerAdapter(bool on)
    {
        return ok(m_bus.call(QStringLiteral("org.bluez"), QStringLiteral("/org/bluez/hci0"),
                             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
                             {QStringLiteral("org.bluez.Adapter1"), QStringLiteral("Powered"),
                              QVariant::fromValue(QDBusVariant(on))}));
    }

private:
    static QString devicePath(QString address)
    {
        return QStringLiteral("/org/bluez/hci0/dev_") + address.replace(QLatin1Char(':'), QLatin1Char('_'));
    }
    bool mock(const QString& method, const QList<QVariant>& arguments)
    {
        return ok(m_bus.call(QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), method, arguments));
    }
    static bool ok(const QDBusMessage& reply)
    {
        if (reply.type() == QDBusMessage::ErrorMessage)
            ADD_FAILURE() << reply.errorMessage().toStdString();
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    PrivateBus& m_bus;
};

const QString headsetAddress = QStringLiteral("00:11:22:33:44:55");
const QString keysAddress = QStringLiteral("AA:BB:CC:DD:EE:01");
const QString strangerAddress = QStringLiteral("AA:BB:CC:DD:EE:02");

// A connected paired headset, a paired low-energy keyboard that is not
// connected, and a device that is not paired.
bool addDevices(MockBlueZ& bluez)
{
    return bluez.addDevice(headsetAddress, QStringLiteral("Headset"),
                           {{"Class", QVariant::fromValue(quint32(0x240418))}, {"Modalias", "usb:v046DpB33Ad0005"}})
           && bluez.connectDevice(headsetAddress)
           && bluez.addDevice(keysAddress, QStringLiteral("Keys"), {{"Appearance", QVariant::fromValue(quint16(0x03C1))}})
           && bluez.addDevice(strangerAddress, QStringLiteral("Stranger"), {{"Paired", false}});
}

} // namespace

TEST(SystemBluetoothSnapshot, ListsPairedDevicesFromBlueZ)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    EXPECT_TRUE(SystemBluetoothSnapshot(bus.address()).pairedDevices(true).isEmpty()) << "no BlueZ: an empty list";

    MockBlueZ bluez(bus);
    ASSERT_TRUE(bluez.start());
    ASSERT_TRUE(addDevices(bluez));
    const SystemBluetoothSnapshot snapshot(bus.address());

    const QList<BluetoothDeviceInfo> connected = snapshot.pairedDevices(false);
    ASSERT_EQ(connected.size(), 1);
    EXPECT_EQ(connected.first(), (BluetoothDeviceInfo{QStringLiteral("Headset"), headsetAddress, true, 0x240418,
                                                      QStringLiteral("headphones"), QStringLiteral("classic"), 0x046D,
                                                      0xB33A, true}));
    const QList<BluetoothDeviceInfo> all = snapshot.pairedDevices(true);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all.at(1).address, keysAddress);
    EXPECT_EQ(all.at(1).deviceKind, QStringLiteral("keyboard"));
    EXPECT_EQ(all.at(1).transport, QStringLiteral("ble"));
    EXPECT_FALSE(all.at(1).isConnected);
}

TEST(SystemBluetoothObserver, ReportsBlueZConnectionsThroughTheReducer)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    MockBlueZ bluez(bus);
    ASSERT_TRUE(bluez.start());
    ASSERT_TRUE(addDevices(bluez));

    ManualTimeoutScheduler scheduler;
    SystemBluetoothObserver observer(std::make_unique<BluetoothEventReducer>(scheduler), bus.address());
    Events events;
    observer.onDeviceConnected = [&](const BluetoothDeviceInfo& d) { events.connected << d; };
    observer.onDeviceDisconnected = [&](const BluetoothDeviceInfo& d) { events.disconnected << d; };
    bool degraded = false;
    observer.onDegradedAccess = [&](BluetoothAccessState) { degraded = true; };
    observer.startObserving();
    EXPECT_FALSE(degraded);
    EXPECT_EQ(observer.reducer().knownConnected(), QSet<QString>{headsetAddress}) << "connected at start: no event";

    ASSERT_TRUE(bluez.connectDevice(keysAddress));
    ASSERT_TRUE(waitUntil([&] { return events.connected.size() == 1; }));
    EXPECT_EQ(events.connected.first().address, keysAddress);
    EXPECT_EQ(events.connected.first().deviceKind, QStringLiteral("keyboard"));
    EXPECT_FALSE(events.connected.first().isConnected);

    // The headset goes away and stays away: one disconnect, 3 s later.
    ASSERT_TRUE(bluez.disconnectDevice(headsetAddress));
    ASSERT_TRUE(waitUntil([&] { return observer.reducer().pendingDisconnectCount() == 1; }));
    scheduler.advance(2.9);
    EXPECT_TRUE(events.disconnected.isEmpty());
    scheduler.advance(0.1);
    ASSERT_EQ(events.disconnected.size(), 1);
    EXPECT_EQ(events.disconnected.first().name, QStringLiteral("Headset"));
    EXPECT_EQ(events.disconnected.first().deviceClass, 0x240418);

    // The keyboard drops out and comes back within the interval: nothing.
    ASSERT_TRUE(bluez.disconnectDevice(keysAddress));
    ASSERT_TRUE(waitUntil([&] { return observer.reducer().pendingDisconnectCount() == 1; }));
    ASSERT_TRUE(bluez.connectDevice(keysAddress));
    ASSERT_TRUE(waitUntil([&] { return observer.reducer().pendingDisconnectCount() == 0; }));
    scheduler.advance(10);
    EXPECT_EQ(events.connected.size(), 1);
    EXPECT_EQ(events.disconnected.size(), 1);

    // The radio goes off while the keyboard's disconnect is pending: no
    // disconnect; back on, the keyboard reconnecting is a new connection.
    ASSERT_TRUE(bluez.disconnectDevice(keysAddress));
    ASSERT_TRUE(waitUntil([&] { return observer.reducer().pendingDisconnectCount() == 1; }));
    ASSERT_TRUE(bluez.powerAdapter(false));
    ASSERT_TRUE(waitUntil([&] { return observer.reducer().pendingDisconnectCount() == 0; }));
    scheduler.advance(10);
    EXPECT_EQ(events.disconnected.size(), 1);
    ASSERT_TRUE(bluez.powerAdapter(true));
    ASSERT_TRUE(bluez.connectDevice(keysAddress));
    ASSERT_TRUE(waitUntil([&] { return events.connected.size() == 2; }));

    // Stopped: nothing more. A second observer on the same connection sees
    // the signal, so the stopped one has had its chance too.
    observer.stopObserving();
    SystemBluetoothObserver witness(std::make_unique<BluetoothEventReducer>(scheduler), bus.address());
    int witnessed = 0;
    witness.onDeviceConnected = [&](const BluetoothDeviceInfo&) { ++witnessed; };
    witness.startObserving();
    ASSERT_TRUE(bluez.connectDevice(headsetAddress));
    ASSERT_TRUE(waitUntil([&] { return witnessed == 1; }));
    EXPECT_EQ(events.connected.size(), 2);
}

TEST(SystemBluetoothObserver, RefusedAccessArmsNothing)
{
    if (const QString missing = PrivateBus::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    // A BlueZ that refuses this user.
    ASSERT_TRUE(bus.startBareMock(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                  QStringLiteral("org.freedesktop.DBus.ObjectManager"), true));
    const QDBusMessage added = bus.call(
        QStringLiteral("org.bluez"), QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("AddMethod"),
        {QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"), QString(),
         QStringLiteral("a{oa{sa{sv}}}"),
         QStringLiteral("raise dbus.exceptions.DBusException('refused', name='org.freedesktop.DBus.Error.AccessDenied')")});
    ASSERT_EQ(added.type(), QDBusMessage::ReplyMessage) << added.errorMessage().toStdString();

    ManualTimeoutScheduler scheduler;
    SystemBluetoothObserver observer(std::make_unique<BluetoothEventReducer>(scheduler), bus.address());
    QList<BluetoothAccessState> states;
    observer.onDegradedAccess = [&](BluetoothAccessState state) { states << state; };
    observer.startObserving();
    EXPECT_EQ(states, QList<BluetoothAccessState>{BluetoothAccessState::denied});
    EXPECT_FALSE(observer.isObserving());
    EXPECT_TRUE(SystemBluetoothSnapshot(bus.address()).pairedDevices(true).isEmpty());
}
