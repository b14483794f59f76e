#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class TimeoutScheduling;

// One Bluetooth device as the rest of the application sees it; the address
// is its identity.
struct BluetoothDeviceInfo {
    QString name;           // the device's name, or its address when it has none
    QString address;
    bool isPaired = false;
    qint64 deviceClass = 0;  // the 24-bit Class of Device; 0 for low-energy devices
    QString deviceKind;      // "computer", "phone", "headphones", "audio", "keyboard", "gamepad", "mouse", "unknown"
    QString transport;       // "classic" when deviceClass is not 0, else "ble"
    std::optional<qint64> vendorID;
    std::optional<qint64> productID;
    bool isConnected = false;  // records made for connect and disconnect events hold false

    bool operator==(const BluetoothDeviceInfo&) const = default;
};

// Why an observer cannot deliver events: Bluetooth access is denied or restricted.
enum class BluetoothAccessState { denied };

// The kind of a device from its Class of Device, or, for a low-energy device
// (class 0), from its HID primary usage page and usage.
QString bluetoothDeviceKind(qint64 classOfDevice, std::optional<qint64> primaryUsagePage,
                            std::optional<qint64> primaryUsage);

// Tells its owner of devices that connect and of devices that went away for
// good (a short drop-out is not reported). Callbacks come on the main thread.
class BluetoothObserving {
public:
    virtual ~BluetoothObserving() = default;

    std::function<void(const BluetoothDeviceInfo&)> onDeviceConnected;
    std::function<void(const BluetoothDeviceInfo&)> onDeviceDisconnected;
    std::function<void(BluetoothAccessState)> onDegradedAccess;

    virtual void startObserving() = 0;
    // Ends observing and forgets every device.
    virtual void stopObserving() = 0;
};

// The paired devices of this computer, as they stand at the moment of asking.
// Never fails: no devices, or no Bluetooth service, give an empty list.
class BluetoothDeviceScanning {
public:
    virtual ~BluetoothDeviceScanning() = default;
    // The connected paired devices, then, with `includeOffline`, the paired
    // devices that are not connected; each address once.
    virtual QList<BluetoothDeviceInfo> pairedDevices(bool includeOffline) const = 0;
};

// Turns raw connect and disconnect reports into clean events: a second
// connect of a known device, a disconnect of a device never seen connected,
// and a drop-out shorter than the debounce interval report nothing; a
// disconnect is reported once the device has stayed away that long. Main
// thread only.
class BluetoothEventReducer {
public:
    static constexpr double debounceInterval = 3.0;

    explicit BluetoothEventReducer(TimeoutScheduling& scheduler);
    ~BluetoothEventReducer();
    BluetoothEventReducer(const BluetoothEventReducer&) = delete;
    BluetoothEventReducer& operator=(const BluetoothEventReducer&) = delete;

    std::function<void(const BluetoothDeviceInfo&)> onConnect;
    std::function<void(const BluetoothDeviceInfo&)> onDisconnect;

    void handleConnect(const BluetoothDeviceInfo& device);
    void handleDisconnect(const BluetoothDeviceInfo& device);
    // Marks devices as connected without reporting them (those connected
    // when observing starts).
    void seedConnected(const QString& address) { m_knownConnected.insert(address); }
    // Cancels every pending disconnect and forgets every device.
    void reset();

    const QSet<QString>& knownConnected() const { return m_knownConnected; }
    qsizetype pendingDisconnectCount() const { return m_pendingDisconnects.size(); }

private:
    TimeoutScheduling& m_scheduler;
    QSet<QString> m_knownConnected;
    QHash<QString, QUuid> m_pendingDisconnects;
    std::shared_ptr<BluetoothEventReducer*> m_self;
};
