#include "triggers/deviceeventtrigger.h"

#include "model/nodeconfig.h"
#include "platform/wallclock.h"
#include "triggers/triggerservices.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QSocketNotifier>

#include <libudev.h>

Q_LOGGING_CATEGORY(lcDevices, "com.ferrowisps.app.device-trigger")

namespace {

// udev writes the strings a device reports with every unsafe byte as "\xNN".
QString unescapeUdev(const QString& encoded)
{
    QByteArray bytes;
    const QByteArray raw = encoded.toUtf8();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) == '\\' && i + 3 < raw.size() && raw.at(i + 1) == 'x') {
            bool ok = false;
            const int value = raw.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(raw.at(i));
    }
    return QString::fromUtf8(bytes).trimmed();
}

qint64 hexValue(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 16);
    return ok ? value : 0;
}

} // namespace

UsbDevice usbDeviceFromUdev(const QHash<QString, QString>& properties, const QHash<QString, QString>& attributes)
{
    UsbDevice device;
    for (const QString& name : {unescapeUdev(properties.value(QStringLiteral("ID_MODEL_ENC"))),
                                attributes.value(QStringLiteral("product")).trimmed(),
                                properties.value(QStringLiteral("ID_MODEL_FROM_DATABASE")).trimmed()}) {
        if (!name.isEmpty()) {
            device.name = name;
            break;
        }
    }
    const QString vendor = properties.value(QStringLiteral("ID_VENDOR_ID"));
    const QString product = properties.value(QStringLiteral("ID_MODEL_ID"));
    const QStringList triple = properties.value(QStringLiteral("PRODUCT")).split(QLatin1Char('/'));
    device.vendorID = !vendor.isEmpty() ? hexValue(vendor) : triple.size() == 3 ? hexValue(triple.at(0)) : 0;
    device.productID = !product.isEmpty() ? hexValue(product) : triple.size() == 3 ? hexValue(triple.at(1)) : 0;
    return device;
}

UdevUsbMonitor::UdevUsbMonitor() = default;

UdevUsbMonitor::~UdevUsbMonitor()
{
    stop();
}

bool UdevUsbMonitor::start()
{
    if (m_monitor)
        return true;
    // Without the udev daemon its stream opens but never carries an event
    // (a container, a system without udev): that is no watching at all.
    if (!QFileInfo::exists(QStringLiteral("/run/udev/control")))
        return false;
    m_udev = udev_new();
    if (!m_udev)
        return false;
    m_monitor = udev_monitor_new_from_netlink(m_udev, "udev");
    if (!m_monitor || udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device") < 0
        || udev_monitor_enable_receiving(m_monitor) < 0) {
        stop();
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_monitor), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    return true;
}

void UdevUsbMonitor::stop()
{
    m_notifier.reset();
    if (m_monitor)
        udev_monitor_unref(m_monitor);
    m_monitor = nullptr;
    if (m_udev)
        udev_unref(m_udev);
    m_udev = nullptr;
}

void UdevUsbMonitor::readEvents()
{
    while (m_monitor) {
        udev_device* event = udev_monitor_receive_device(m_monitor);
        if (!event)
            return;
        const QByteArray action = udev_device_get_action(event);
        QHash<QString, QString> properties;
        for (udev_list_entry* entry = udev_device_get_properties_list_entry(event); entry;
             entry = udev_list_entry_get_next(entry))
            properties.insert(QString::fromUtf8(udev_list_entry_get_name(entry)),
                              QString::fromUtf8(udev_list_entry_get_value(entry)));
        QHash<QString, QString> attributes;
        if (action == "add") {
            if (const char* product = udev_device_get_sysattr_value(event, "product"))
                attributes.insert(QStringLiteral("product"), QString::fromUtf8(product));
        }
        const UsbDevice device = usbDeviceFromUdev(properties, attributes);
        udev_device_unref(event);
        // The callbacks may stop this monitor; nothing of it is used after them.
        if (action == "add" && onAttached)
            onAttached(device);
        else if (action == "remove" && onRemoved)
            onRemoved(device);
    }
}

void ScreenDisplayMonitor::start()
{
    if (!m_connections.isEmpty() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    auto* application = static_cast<QGuiApplication*>(QCoreApplication::instance());
    m_connections << connect(application, &QGuiApplication::screenAdded, this, [this] {
        if (onDisplayAdded)
            onDisplayAdded(int(QGuiApplication::screens().size()));
    });
    // The list still holds the screen while it is being removed.
    m_connections << connect(application, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (onDisplayRemoved)
            onDisplayRemoved(int(screens.size() - (screens.contains(screen) ? 1 : 0)));
    });
}

void ScreenDisplayMonitor::stop()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

namespace {

} // namespace

DeviceEventTrigger::DeviceEventTrigger(const WorkflowNode& node, const WallClock& clock, UsbMonitorFactory usbMonitors,
                                       DisplayMonitorFactory displayMonitors)
    : m_clock(clock), m_usbMonitors(std::move(usbMonitors)), m_displayMonitors(std::move(displayMonitors)),
      m_eventType(nodeconfig::text(node.config(), QStringLiteral("event"), QStringLiteral("usb_connected"))),
      // One filter serves both USB events, whichever field it was typed in;
      // the connect field wins when both hold one.
      m_deviceFilter(nodeconfig::text(node.config(), QStringLiteral("deviceFilter"))
                         .value_or(nodeconfig::text(node.config(), QStringLiteral("deviceFilterDisconnect"), QString()))),
      m_self(std::make_shared<DeviceEventTrigger*>(this))
{
}

DeviceEventTrigger::~DeviceEventTrigger()
{
    stop();
}

void DeviceEventTrigger::start()
{
    if (isArmed())
        return;
    const std::weak_ptr<DeviceEventTrigger*> weak = m_self;
    if (m_eventType == u"usb_connected" || m_eventType == u"usb_disconnected") {
        m_usb = m_usbMonitors ? m_usbMonitors() : nullptr;
        if (!m_usb)
            return;
        auto handler = [weak](const UsbDevice& device) {
            if (const auto self = weak.lock())
                (*self)->handleUsbDevice(device);
        };
        (m_eventType == u"usb_connected" ? m_usb->onAttached : m_usb->onRemoved) = handler;
        if (!m_usb->start()) {
            m_usb.reset();
            // Said on the node as a watcher that cannot watch says it, not
            // armed in silence.
            const QString text = cannotWatchUsbText();
            qCWarning(lcDevices).noquote() << text;
            fire(Payload{{QStringLiteral("_triggerError"), PayloadValue::string(text)}});
        }
    } else if (m_eventType == u"display_connected" || m_eventType == u"display_disconnected") {
        m_displays = m_displayMonitors ? m_displayMonitors() : nullptr;
        if (!m_displays)
            return;
        m_displays->onDisplayAdded = [weak](int count) {
            if (const auto self = weak.lock())
                (*self)->handleDisplayChange(true, count);
        };
        m_displays->onDisplayRemoved = [weak](int count) {
            if (const auto self = weak.lock())
                (*self)->handleDisplayChange(false, count);
        };
        m_displays->start();
    }
}

void DeviceEventTrigger::stop()
{
    if (m_usb)
        m_usb->stop();
    m_usb.reset();
    if (m_displays)
        m_displays->stop();
    m_displays.reset();
}

void DeviceEventTrigger::handleUsbDevice(const UsbDevice& device)
{
    const QString name = device.name.value_or(QStringLiteral("Unknown"));
    if (!m_deviceFilter.isEmpty() && !name.contains(m_deviceFilter, Qt::CaseInsensitive))
        return;
    deliver(Payload{
        {QStringLiteral("event"), PayloadValue::string(m_eventType)},
        {QStringLiteral("deviceName"), PayloadValue::string(name)},
        {QStringLiteral("vendorID"), PayloadValue::number(double(device.vendorID))},
        {QStringLiteral("productID"), PayloadValue::number(double(device.productID))},
        {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(m_clock.now()))},
    });
}

void DeviceEventTrigger::handleDisplayChange(bool added, int displayCount)
{
    if (added != (m_eventType == u"display_connected"))
        return;
    deliver(Payload{
        {QStringLiteral("event"), PayloadValue::string(m_eventType)},
        {QStringLiteral("displayCount"), PayloadValue::number(displayCount)},
        {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(m_clock.now()))},
    });
}

void DeviceEventTrigger::deliver(const Payload& payload)
{
    // Each event reaches the flow from the event loop, one at a time, even
    // when one udev read carries several devices.
    fireQueued(std::weak_ptr(m_self), payload);
}
