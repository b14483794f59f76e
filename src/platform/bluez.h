#pragma once

#include "platform/bluetooth.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QVariantMap>

#include <memory>
#include <optional>

class QDBusMessage;

// Bluetooth on Linux is BlueZ ("org.bluez") on the system bus: every device
// is an object with the interface "org.bluez.Device1" under an adapter
// ("org.bluez.Adapter1"), listed by the object manager at "/".

// What BlueZ offers in place of a device's HID registry entry: vendor and
// product ids from its "Modalias" ("usb:v046DpB33Ad0005" or
// "bluetooth:v000Fp1200d1436"), and for a low-energy device the HID usage
// that its GAP "Appearance" names (keyboard, mouse, joystick, gamepad).
struct BluetoothHidProperties {
    std::optional<qint64> vendorID;
    std::optional<qint64> productID;
    std::optional<qint64> primaryUsagePage;
    std::optional<qint64> primaryUsage;
    bool operator==(const BluetoothHidProperties&) const = default;
};
BluetoothHidProperties bluezHidProperties(const QVariantMap& device);

// The record of one "org.bluez.Device1" property map; `isConnected` from the
// map only when `withConnection`, else false (the records of events).
BluetoothDeviceInfo bluezDeviceInfo(const QVariantMap& device, bool withConnection);

// The system bus, or the bus at `address` when it is not empty (tests run
// BlueZ stand-ins on a private bus).
QDBusConnection bluezBus(const QString& address);

// Reads every BlueZ object: object path to interface to properties. Fails
// with the D-Bus error name when BlueZ does not answer or refuses.
struct BlueZObjects {
    QMap<QString, QMap<QString, QVariantMap>> objects;
    QString errorName;  // empty on success
};
BlueZObjects readBlueZObjects(const QDBusConnection& bus);

// Whether a D-Bus error means that this user may not use Bluetooth.
bool bluezRefusesAccess(const QString& errorName);

// Follows BlueZ's devices on the bus: a device whose "Connected" turns true
// (or that appears connected) is a connect, one whose "Connected" turns false
// (or that is removed) a disconnect; both go through the reducer. An adapter
// that powers off clears the reducer, so its devices' drop-outs report
// nothing and they count as new connections once it is back.
class SystemBluetoothObserver final : public QObject, public BluetoothObserving {
    Q_OBJECT
public:
    // `systemBusAddress` empty: the system bus.
    explicit SystemBluetoothObserver(std::unique_ptr<BluetoothEventReducer> reducer,
                                     QString systemBusAddress = {}, QObject* parent = nullptr);
    ~SystemBluetoothObserver() override;

    void startObserving() override;
    void stopObserving() override;

    BluetoothEventReducer& reducer() { return *m_reducer; }
    bool isObserving() const { return m_observing; }

private slots:
    void onPropertiesChanged(const QDBusMessage& message);
    void onInterfacesAdded(const QDBusMessage& message);
    void onInterfacesRemoved(const QDBusMessage& message);

private:
    void subscribe(bool on);
    void deviceChanged(const QString& path, const QVariantMap& changed);
    void adapterChanged(const QVariantMap& changed);

    std::unique_ptr<BluetoothEventReducer> m_reducer;
    QString m_busAddress;
    QDBusConnection m_bus;
    // The last known properties of each device object, by object path:
    // change signals carry only what changed.
    QHash<QString, QVariantMap> m_devices;
    bool m_observing = false;
};

// The paired devices as BlueZ lists them, in object-path order.
class SystemBluetoothSnapshot final : public BluetoothDeviceScanning {
public:
    explicit SystemBluetoothSnapshot(QString systemBusAddress = {}) : m_busAddress(std::move(systemBusAddress)) { }

    QList<BluetoothDeviceInfo> pairedDevices(bool includeOffline) const override;

    // Connected records first, in order; a repeated address keeps its first
    // place and takes the later record. Then, with `includeOffline`, the
    // offline records whose address is not listed yet.
    static QList<BluetoothDeviceInfo> merge(const QList<BluetoothDeviceInfo>& connected,
                                            const QList<BluetoothDeviceInfo>& offline, bool includeOffline);

private:
    QString m_busAddress;
};
