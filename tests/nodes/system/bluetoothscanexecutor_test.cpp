#include "nodes/system/bluetoothscanexecutor.h"

#include "nodes/system/systemtestsupport.h"

#include <gtest/gtest.h>

namespace {

class FakeScanner final : public BluetoothDeviceScanning {
public:
    QList<BluetoothDeviceInfo> pairedDevices(bool includePairedOffline) const override
    {
        QList<BluetoothDeviceInfo> listed;
        for (const BluetoothDeviceInfo& device : devices) {
            if (device.isConnected || includePairedOffline)
                listed << device;
        }
        return listed;
    }
    QList<BluetoothDeviceInfo> devices;
};

BluetoothDeviceInfo device(const QString& name, const QString& address, bool connected)
{
    BluetoothDeviceInfo info;
    info.name = name;
    info.address = address;
    info.isPaired = true;
    info.isConnected = connected;
    info.deviceKind = QStringLiteral("headphones");
    info.transport = QStringLiteral("classic");
    return info;
}

struct ScanResult {
    Payload done;
    QList<Payload> items;
};

ScanResult scan(const QList<BluetoothDeviceInfo>& devices, const AnyCodable::Map& config,
                PermissionStatus permission = PermissionStatus::granted)
{
    auto scanner = std::make_shared<FakeScanner>();
    scanner->devices = devices;
    BluetoothScanExecutor executor(std::make_shared<FixedProber>(permission), scanner);
    TestRunContext context;
    const NodeOutput output = executor.execute(systemNode("action.bluetooth_scan", config),
                                               { { "keep", PayloadValue::string("k") } }, *context.context);
    const auto* loop = output.as<NodeOutput::ForEachWithScalar>();
    EXPECT_NE(loop, nullptr);
    if (!loop)
        return {};
    EXPECT_EQ(loop->scalarOutlet, "outlet_done");
    EXPECT_EQ(loop->loopOutlet, "outlet_device");
    return { loop->scalarPayload, loop->items };
}

} // namespace

TEST(BluetoothScan, SortsTargetsAndSummarises)
{
    const QList<BluetoothDeviceInfo> paired {
        device("zeta", "00:00:00:00:00:01", true),
        device("Offline", "00:00:00:00:00:02", false),
        device("Alpha", "00:00:00:00:00:03", true),
    };
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QString deviceNames;
        QString summary;
        QString targetName;
        bool targetConnected;
    };
    const auto target = [](const QString& name, const QString& address) {
        return AnyCodable::Map { { "target", AnyCodable("specific") },
                                 { "device", AnyCodable(AnyCodable::Map { { "matchName", AnyCodable(name) },
                                                                          { "rememberedAddress", AnyCodable(address) } }) },
                                 { "includePairedOffline", AnyCodable(true) } };
    };
    const Case cases[] = {
        { "connected first, by name ignoring case", { { "includePairedOffline", AnyCodable(true) } }, "Alpha, zeta, Offline",
          "Found 3 devices.", "", false },
        { "offline left out", {}, "Alpha, zeta", "Found 2 devices.", "", false },
        { "name with blanks matches", target("  zeta ", ""), "Alpha, zeta, Offline",
          "Found 3 devices; target zeta is connected.", "zeta", true },
        { "other letter case does not", target("ZETA", ""), "Alpha, zeta, Offline", "Found 3 devices.", "", false },
        { "address when the name misses", target("nobody", "00:00:00:00:00:02"), "Alpha, zeta, Offline",
          "Found 3 devices; target Offline is paired but not connected.", "Offline", false },
        { "the name wins", target("Alpha", "00:00:00:00:00:01"), "Alpha, zeta, Offline",
          "Found 3 devices; target Alpha is connected.", "Alpha", true },
        { "anything ignores the map", { { "target", AnyCodable("anything") }, { "device", AnyCodable(AnyCodable::Map { { "matchName", AnyCodable("zeta") } }) } },
          "Alpha, zeta", "Found 2 devices.", "", false },
        { "device as JSON text", { { "target", AnyCodable("specific") }, { "device", AnyCodable("{\"matchName\":\"zeta\"}") } },
          "Alpha, zeta", "Found 2 devices.", "", false },
    };
    for (const Case& c : cases) {
        const ScanResult result = scan(paired, c.config);
        EXPECT_EQ(result.done.data.value("deviceNames"), PayloadValue::string(c.deviceNames)) << c.name;
        EXPECT_EQ(result.done.data.value("summary"), PayloadValue::string(c.summary)) << c.name;
        EXPECT_EQ(result.done.data.value("targetDeviceName"), PayloadValue::string(c.targetName)) << c.name;
        EXPECT_EQ(result.done.data.value("targetDevicePresent"), PayloadValue::boolean(!c.targetName.isEmpty())) << c.name;
        EXPECT_EQ(result.done.data.value("targetDeviceConnected"), PayloadValue::boolean(c.targetConnected)) << c.name;
        EXPECT_EQ(result.done.data.value("status"), PayloadValue::string("ok")) << c.name;
        EXPECT_EQ(result.done.data.value("keep"), PayloadValue::string("k")) << c.name;
        const QStringList names = c.deviceNames.split(", ");
        ASSERT_EQ(result.items.size(), names.size()) << c.name;
        for (qsizetype i = 0; i < names.size(); ++i) {
            EXPECT_EQ(result.items[i].data.value("deviceName"), PayloadValue::string(names[i])) << c.name;
            EXPECT_EQ(result.items[i].data.value("index"), PayloadValue::number(double(i))) << c.name;
            EXPECT_EQ(result.items[i].data.value("keep"), PayloadValue::string("k")) << c.name;
        }
    }
    EXPECT_EQ(scan({ device("one", "a", true) }, {}).done.data.value("summary"), PayloadValue::string("Found 1 device."));
}

TEST(BluetoothScan, EmptyAndDeniedListsReportThroughStatus)
{
    struct Case {
        PermissionStatus permission;
        QList<BluetoothDeviceInfo> devices;
        QString status;
        QString summary;
    };
    const Case cases[] = {
        { PermissionStatus::denied, { device("x", "a", true) }, "permission_denied", BluetoothScanExecutor::permissionSummary },
        { PermissionStatus::notDetermined, {}, "empty", "No devices found." },
        { PermissionStatus::granted, { device("x", "a", false) }, "empty", "No devices found." },
    };
    for (const Case& c : cases) {
        const ScanResult result = scan(c.devices, {}, c.permission);
        EXPECT_EQ(result.done.data.value("status"), PayloadValue::string(c.status));
        EXPECT_EQ(result.done.data.value("summary"), PayloadValue::string(c.summary));
        EXPECT_EQ(result.done.data.value("found"), PayloadValue::boolean(false));
        EXPECT_EQ(result.done.data.value("deviceCount"), PayloadValue::number(0));
        EXPECT_EQ(result.done.data.value("deviceNames"), PayloadValue::string(""));
        EXPECT_EQ(result.done.data.value("devices"), PayloadValue::array({}));
        EXPECT_EQ(result.done.data.value("targetDevicePresent"), PayloadValue::boolean(false));
        EXPECT_TRUE(result.items.isEmpty());
    }
}

TEST(BluetoothScan, DeviceEntriesCarryIdsOnlyWhenKnown)
{
    BluetoothDeviceInfo mouse = device("Mouse", "AA", true);
    mouse.vendorID = 1133;
    mouse.productID = 45083;
    mouse.transport = QStringLiteral("ble");
    const ScanResult result = scan({ mouse, device("Keys", "BB", true) }, {});
    const PayloadValue devices = result.done.data.value("devices");
    EXPECT_EQ(devices, PayloadValue::array({
                           PayloadValue::json({ { "name", PayloadValue::string("Keys") }, { "address", PayloadValue::string("BB") },
                                                { "kind", PayloadValue::string("headphones") },
                                                { "transport", PayloadValue::string("classic") },
                                                { "paired", PayloadValue::boolean(true) }, { "connected", PayloadValue::boolean(true) } }),
                           PayloadValue::json({ { "name", PayloadValue::string("Mouse") }, { "address", PayloadValue::string("AA") },
                                                { "kind", PayloadValue::string("headphones") }, { "transport", PayloadValue::string("ble") },
                                                { "paired", PayloadValue::boolean(true) }, { "connected", PayloadValue::boolean(true) },
                                                { "vendorID", PayloadValue::number(1133) }, { "productID", PayloadValue::number(45083) } }),
                       }));
}
