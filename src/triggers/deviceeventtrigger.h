#pragma once

#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class WallClock;
struct udev;
struct udev_monitor;

// One USB device as the device trigger reports it.
struct UsbDevice {
    std::optional<QString> name;  // nothing when it cannot be read
    qint64 vendorID = 0;
    qint64 productID = 0;
    bool operator==(const UsbDevice&) const = default;
};

// The USB device of one udev event of the "usb" subsystem: its name is the
// product string the device reports (udev's "ID_MODEL_ENC", unescaped; else
// the "product" attribute; else the name from the USB id database), its ids
// the hexadecimal "ID_VENDOR_ID" and "ID_MODEL_ID" (else the "PRODUCT"
// triple "vendor/product/revision" of the kernel's event).
UsbDevice usbDeviceFromUdev(const QHash<QString, QString>& properties, const QHash<QString, QString>& attributes);

// Tells its owner of USB devices attached or removed after it started.
class UsbDeviceMonitoring {
public:
    virtual ~UsbDeviceMonitoring() = default;
    std::function<void(const UsbDevice&)> onAttached;
    std::function<void(const UsbDevice&)> onRemoved;
    // False when the system's device events cannot be read.
    virtual bool start() = 0;
    virtual void stop() = 0;
};

// USB devices (udev's "usb_device" type, not their interfaces) through a
// libudev monitor on udev's own event stream, read on the main thread.
class UdevUsbMonitor final : public UsbDeviceMonitoring {
public:
    UdevUsbMonitor();
    ~UdevUsbMonitor() override;
    bool start() override;
    void stop() override;

private:
    void readEvents();

    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Tells its owner when a display is connected or disconnected, with the
// number of displays after the change.
class DisplayMonitoring {
public:
    virtual ~DisplayMonitoring() = default;
    std::function<void(int displayCount)> onDisplayAdded;
    std::function<void(int displayCount)> onDisplayRemoved;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// Displays through the toolkit's screen list; nothing without a QGuiApplication.
class ScreenDisplayMonitor final : public QObject, public DisplayMonitoring {
public:
    ScreenDisplayMonitor() = default;
    void start() override;
    void stop() override;

private:
    QList<QMetaObject::Connection> m_connections;
};

// Fires a flow when a USB device is attached or removed, or a display is
// connected or disconnected ("trigger.device_event"). Devices present when it
// starts fire nothing; USB devices can be filtered by a part of their name.
class DeviceEventTrigger final : public TriggerProtocol {
public:
    using UsbMonitorFactory = std::function<std::unique_ptr<UsbDeviceMonitoring>()>;
    using DisplayMonitorFactory = std::function<std::unique_ptr<DisplayMonitoring>()>;

    DeviceEventTrigger(const WorkflowNode& node, const WallClock& clock, UsbMonitorFactory usbMonitors,
                       DisplayMonitorFactory displayMonitors);
    ~DeviceEventTrigger() override;

    void start() override;
    void stop() override;

    const QString& eventType() const { return m_eventType; }
    const QString& deviceFilter() const { return m_deviceFilter; }
    bool isArmed() const { return m_usb || m_displays; }
    // What the node says where the system's USB device events cannot be read.
    static QString cannotWatchUsbText()
    {
        return QStringLiteral("Cannot watch USB devices: this system's device events cannot be read (udev is not "
                              "running)");
    }

    void handleUsbDevice(const UsbDevice& device);
    void handleDisplayChange(bool added, int displayCount);

private:
    void deliver(const Payload& payload);

    const WallClock& m_clock;
    UsbMonitorFactory m_usbMonitors;
    DisplayMonitorFactory m_displayMonitors;
    const QString m_eventType;
    const QString m_deviceFilter;
    std::unique_ptr<UsbDeviceMonitoring> m_usb;
    std::unique_ptr<DisplayMonitoring> m_displays;
    std::shared_ptr<DeviceEventTrigger*> m_self;
};
