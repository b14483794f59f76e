#pragma once

#include "engine/nodeexecutor.h"
#include "platform/bluetooth.h"
#include "platform/permissionprober.h"

#include <memory>

// "action.bluetooth_scan": lists the paired Bluetooth devices (the connected
// ones, and the offline ones when asked), optionally picks out one target
// device, and sends a summary through "outlet_done" and one payload per
// device through "outlet_device". No discovery scan is started.
class BluetoothScanExecutor final : public NodeExecutor {
public:
    static inline const QString permissionSummary = QStringLiteral(
        "Ferrowisps doesn't have Bluetooth access. Grant it in the system's Bluetooth settings.");

    BluetoothScanExecutor(std::shared_ptr<const PermissionProber> prober, std::shared_ptr<BluetoothDeviceScanning> scanner)
        : m_prober(std::move(prober)), m_scanner(std::move(scanner)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // Connected devices first, each group by name ignoring case in the
    // user's language; equal names keep their order.
    static void sortDevices(QList<BluetoothDeviceInfo>& devices);

private:
    std::shared_ptr<const PermissionProber> m_prober;
    std::shared_ptr<BluetoothDeviceScanning> m_scanner;
};
