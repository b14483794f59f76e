#pragma once

#include "model/workflownode.h"
#include "platform/bluetooth.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "triggers/triggerprotocol.h"

#include <QMetaObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class ColorSchemeProvider;
class LogindWatcher;
class MountTableWatcher;
class NetworkPathMonitoring;
class TimeoutScheduling;
class WallClock;
struct NetworkPath;

// Where the system event trigger's events come from.
struct SystemEventSources {
    Required<const WallClock> clock;
    Required<TimeoutScheduling> scheduler;
    QString systemBusAddress;                   // logind; empty: the system bus
    Required<ColorSchemeProvider> colorScheme;  // light and dark
    // A new monitor for every start. Optional by design: without it, the
    // network change event never fires.
    OptionalCall<std::unique_ptr<NetworkPathMonitoring>()> networkMonitors;
    QString mountInfoPath = QStringLiteral("/proc/self/mountinfo");
    // A new observer for every start (the application's: BlueZ on the system
    // bus). Optional by design: without it (and without an injected
    // observer), the Bluetooth events never fire.
    OptionalCall<std::unique_ptr<BluetoothObserving>()> bluetoothObservers;
};

// Fires a flow on one chosen event of the computer ("trigger.system_event"):
// sleep, wake, screen lock or unlock, a switch between light and dark, a
// network change, a volume mounted or unmounted, or a Bluetooth device
// connecting or disconnecting.
class SystemEventTrigger final : public TriggerProtocol {
public:
    static constexpr double networkDebounceSeconds = 1.0;

    // `bluetoothObserver`: an observer to use instead of a new one per start.
    SystemEventTrigger(const WorkflowNode& node, SystemEventSources sources,
                       std::shared_ptr<BluetoothObserving> bluetoothObserver = nullptr);
    ~SystemEventTrigger() override;

    void start() override;
    void stop() override;

    const QString& eventType() const { return m_eventType; }
    std::optional<BluetoothAccessState> bluetoothDegradedAccess() const { return m_bluetoothDegradedAccess; }

    void fire(const QString& event);
    void handleBluetooth(const QString& event, const BluetoothDeviceInfo& device);
    void handleNetworkPath(const NetworkPath& path);
    void handleVolume(const QString& volumePath, const QString& event);
    void handleAppearanceChange();

private:
    void networkUpdate(const NetworkPath& path);
    QString now() const;

    SystemEventSources m_sources;
    const QString m_eventType;
    const QString m_bluetoothDeviceFilter;
    const QString m_bluetoothDeviceFilterDisconnect;
    const bool m_bluetoothPairedOnly;
    const bool m_bluetoothPairedOnlyDisconnect;
    std::shared_ptr<BluetoothObserving> m_injectedBluetoothObserver;
    std::shared_ptr<BluetoothObserving> m_bluetoothObserver;
    std::optional<BluetoothAccessState> m_bluetoothDegradedAccess;
    std::unique_ptr<LogindWatcher> m_logind;
    std::unique_ptr<MountTableWatcher> m_mounts;
    std::unique_ptr<NetworkPathMonitoring> m_network;
    bool m_networkFirstSeen = false;
    const QUuid m_networkDebounceID = QUuid::createUuid();
    QMetaObject::Connection m_appearance;
    bool m_isStarted = false;
    std::shared_ptr<SystemEventTrigger*> m_self;
};
