#include "nodes/system/bluetoothscanexecutor.h"

#include "nodes/system/systemactionsupport.h"

#include <QCollator>

#include <algorithm>

namespace {

struct Target {
    QString matchName;
    QString rememberedAddress;
};

std::optional<Target> configuredTarget(const WorkflowNodeData& node)
{
    if (nodeconfig::text(node.config, QStringLiteral("target")) != QStringLiteral("specific"))
        return std::nullopt;
    const auto device = node.config.constFind(QStringLiteral("device"));
    if (device == node.config.cend())
        return std::nullopt;
    const std::optional<AnyCodable::Map> map = device->mapValue();
    if (!map)
        return std::nullopt;
    const auto entry = [&](const QString& key) {
        const auto found = map->constFind(key);
        if (found == map->cend())
            return QString();
        return found->stringValue().value_or(QString()).trimmed();
    };
    return Target { entry(QStringLiteral("matchName")), entry(QStringLiteral("rememberedAddress")) };
}

PayloadValue deviceJson(const BluetoothDeviceInfo& device)
{
    PayloadMap entry {
        { QStringLiteral("name"), PayloadValue::string(device.name) },
        { QStringLiteral("address"), PayloadValue::string(device.address) },
        { QStringLiteral("kind"), PayloadValue::string(device.deviceKind) },
        { QStringLiteral("transport"), PayloadValue::string(device.transport) },
        { QStringLiteral("paired"), PayloadValue::boolean(device.isPaired) },
        { QStringLiteral("connected"), PayloadValue::boolean(device.isConnected) },
    };
    if (device.vendorID)
        entry.insert(QStringLiteral("vendorID"), PayloadValue::number(*device.vendorID));
    if (device.productID)
        entry.insert(QStringLiteral("productID"), PayloadValue::number(*device.productID));
    return PayloadValue::json(entry);
}

} // namespace

void BluetoothScanExecutor::sortDevices(QList<BluetoothDeviceInfo>& devices)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(devices.begin(), devices.end(), [&](const BluetoothDeviceInfo& a, const BluetoothDeviceInfo& b) {
        if (a.isConnected != b.isConnected)
            return a.isConnected;
        return collator.compare(a.name, b.name) < 0;
    });
}

NodeOutput BluetoothScanExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    QString status;
    QString summary;
    QList<BluetoothDeviceInfo> devices;
    const BluetoothDeviceInfo* target = nullptr;
    if (m_prober->status(PermissionKind::bluetooth) == PermissionStatus::denied) {
        status = QStringLiteral("permission_denied");
        summary = permissionSummary;
    } else {
        const bool offline = nodeconfig::flag(node.config, QStringLiteral("includePairedOffline")).value_or(false);
        devices = m_scanner->pairedDevices(offline);
        sortDevices(devices);
        if (devices.isEmpty()) {
            status = QStringLiteral("empty");
            summary = QStringLiteral("No devices found.");
        } else {
            status = QStringLiteral("ok");
            if (const std::optional<Target> wanted = configuredTarget(node)) {
                if (!wanted->matchName.isEmpty()) {
                    const auto found = std::find_if(devices.cbegin(), devices.cend(),
                                                    [&](const BluetoothDeviceInfo& d) { return d.name == wanted->matchName; });
                    if (found != devices.cend())
                        target = &*found;
                }
                if (!target && !wanted->rememberedAddress.isEmpty()) {
                    const auto found = std::find_if(devices.cbegin(), devices.cend(), [&](const BluetoothDeviceInfo& d) {
                        return d.address == wanted->rememberedAddress;
                    });
                    if (found != devices.cend())
                        target = &*found;
                }
            }
            summary = QStringLiteral("Found %1 %2").arg(devices.size()).arg(devices.size() == 1 ? "device" : "devices");
            if (target)
                summary += QStringLiteral("; target ") + target->name + QStringLiteral(" is ")
                           + (target->isConnected ? QStringLiteral("connected") : QStringLiteral("paired but not connected"));
            summary += u'.';
        }
    }

    QStringList names;
    PayloadList list;
    QList<Payload> items;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const BluetoothDeviceInfo& device = devices[i];
        names << device.name;
        list << deviceJson(device);
        items << input.merging(Payload {
            { QStringLiteral("deviceName"), PayloadValue::string(device.name) },
            { QStringLiteral("deviceAddress"), PayloadValue::string(device.address) },
            { QStringLiteral("deviceKind"), PayloadValue::string(device.deviceKind) },
            { QStringLiteral("connected"), PayloadValue::boolean(device.isConnected) },
            { QStringLiteral("index"), PayloadValue::number(double(i)) },
        });
    }
    const Payload done = input.merging(Payload {
        { QStringLiteral("status"), PayloadValue::string(status) },
        { QStringLiteral("found"), PayloadValue::boolean(status == u"ok") },
        { QStringLiteral("deviceCount"), PayloadValue::number(double(devices.size())) },
        { QStringLiteral("deviceNames"), PayloadValue::string(names.join(QStringLiteral(", "))) },
        { QStringLiteral("devices"), PayloadValue::array(list) },
        { QStringLiteral("targetDevicePresent"), PayloadValue::boolean(target != nullptr) },
        { QStringLiteral("targetDeviceConnected"), PayloadValue::boolean(target && target->isConnected) },
        { QStringLiteral("targetDeviceName"), PayloadValue::string(target ? target->name : QString()) },
        { QStringLiteral("summary"), PayloadValue::string(summary) },
    });
    return NodeOutput::forEachWithScalar(items, QStringLiteral("outlet_done"), done, QStringLiteral("outlet_device"));
}
