#include "triggers/systemeventtrigger.h"

#include "model/nodeconfig.h"
#include "platform/bluez.h"
#include "platform/colorschemeprovider.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "triggers/systemsources.h"
#include "triggers/triggerservices.h"

#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSystemEvents, "com.ferrowisps.app.system-event-trigger")

SystemEventTrigger::SystemEventTrigger(const WorkflowNode& node, SystemEventSources sources,
                                       std::shared_ptr<BluetoothObserving> bluetoothObserver)
    : m_sources(std::move(sources)),
      m_eventType(nodeconfig::text(node.config(), QStringLiteral("event"), QStringLiteral("wake"))),
      m_bluetoothDeviceFilter(nodeconfig::text(node.config(), QStringLiteral("bluetoothDeviceFilter"), QString())),
      m_bluetoothDeviceFilterDisconnect(
          nodeconfig::text(node.config(), QStringLiteral("bluetoothDeviceFilterDisconnect"), QString())),
      m_bluetoothPairedOnly(nodeconfig::flag(node.config(), QStringLiteral("bluetoothPairedOnly"), true)),
      m_bluetoothPairedOnlyDisconnect(
          nodeconfig::flag(node.config(), QStringLiteral("bluetoothPairedOnlyDisconnect"), true)),
      m_injectedBluetoothObserver(std::move(bluetoothObserver)), m_self(std::make_shared<SystemEventTrigger*>(this))
{
}

SystemEventTrigger::~SystemEventTrigger()
{
    stop();
}

QString SystemEventTrigger::now() const
{
    return payloadTimestamp(m_sources.clock->now());
}

void SystemEventTrigger::start()
{
    if (m_isStarted)
        return;
    m_isStarted = true;
    const std::weak_ptr<SystemEventTrigger*> weak = m_self;
    auto deliver = [weak](const QString& event) {
        return [weak, event] {
            if (const auto self = weak.lock())
                (*self)->fire(event);
        };
    };
    if (m_eventType == u"sleep" || m_eventType == u"wake" || m_eventType == u"screen_lock"
        || m_eventType == u"screen_unlock") {
        m_logind = std::make_unique<LogindWatcher>(m_sources.systemBusAddress);
        if (m_eventType == u"sleep")
            m_logind->onSleep = deliver(m_eventType);
        else if (m_eventType == u"wake")
            m_logind->onWake = deliver(m_eventType);
        else if (m_eventType == u"screen_lock")
            m_logind->onLock = deliver(m_eventType);
        else
            m_logind->onUnlock = deliver(m_eventType);
        m_logind->start();
    } else if (m_eventType == u"dark_mode") {
        ColorSchemeProvider* scheme = m_sources.colorScheme.get();
        m_appearance = QObject::connect(scheme, &ColorSchemeProvider::colorSchemeChanged, scheme, [weak] {
            if (const auto self = weak.lock())
                (*self)->handleAppearanceChange();
        });
    } else if (m_eventType == u"network_changed") {
        m_network = m_sources.networkMonitors ? m_sources.networkMonitors() : nullptr;
        if (m_network) {
            m_networkFirstSeen = false;
            m_network->onPathUpdate = [weak](const NetworkPath& path) {
                if (const auto self = weak.lock())
                    (*self)->networkUpdate(path);
            };
            m_network->start();
        }
    } else if (m_eventType == u"volume_mount" || m_eventType == u"volume_unmount") {
        m_mounts = std::make_unique<MountTableWatcher>(m_sources.mountInfoPath);
        auto handler = [weak, event = m_eventType](const QString& mountPoint) {
            if (const auto self = weak.lock())
                (*self)->handleVolume(mountPoint, event);
        };
        (m_eventType == u"volume_mount" ? m_mounts->onMounted : m_mounts->onUnmounted) = handler;
        if (!m_mounts->start())
            qCWarning(lcSystemEvents, "The mount table %s cannot be read", qUtf8Printable(m_sources.mountInfoPath));
    } else if (m_eventType == u"bluetooth_connected" || m_eventType == u"bluetooth_disconnected") {
        m_bluetoothObserver = m_injectedBluetoothObserver;
        if (!m_bluetoothObserver && m_sources.bluetoothObservers)
            m_bluetoothObserver = m_sources.bluetoothObservers();
        if (!m_bluetoothObserver)
            return;
        auto handler = [weak, event = m_eventType](const BluetoothDeviceInfo& device) {
            if (const auto self = weak.lock())
                (*self)->handleBluetooth(event, device);
        };
        (m_eventType == u"bluetooth_connected" ? m_bluetoothObserver->onDeviceConnected
                                               : m_bluetoothObserver->onDeviceDisconnected) = handler;
        m_bluetoothObserver->onDegradedAccess = [weak](BluetoothAccessState) {
            if (const auto self = weak.lock())
                (*self)->m_bluetoothDegradedAccess = BluetoothAccessState::denied;
        };
        m_bluetoothObserver->startObserving();
    }
}

void SystemEventTrigger::stop()
{
    m_isStarted = false;
    m_logind.reset();
    m_mounts.reset();
    QObject::disconnect(m_appearance);
    m_sources.scheduler->cancel(m_networkDebounceID);
    if (m_network)
        m_network->stop();
    m_network.reset();
    if (m_bluetoothObserver) {
        m_bluetoothObserver->onDeviceConnected = nullptr;
        m_bluetoothObserver->onDeviceDisconnected = nullptr;
        m_bluetoothObserver->onDegradedAccess = nullptr;
        m_bluetoothObserver->stopObserving();
        m_bluetoothObserver.reset();
    }
    m_bluetoothDegradedAccess.reset();
}

void SystemEventTrigger::fire(const QString& event)
{
    TriggerProtocol::fire(Payload{{QStringLiteral("event"), PayloadValue::string(event)},
                                  {QStringLiteral("timestamp"), PayloadValue::string(now())}});
}

void SystemEventTrigger::handleAppearanceChange()
{
    const bool dark = m_sources.colorScheme->isDark();
    TriggerProtocol::fire(Payload{{QStringLiteral("event"), PayloadValue::string(QStringLiteral("dark_mode"))},
                                  {QStringLiteral("isDarkMode"), PayloadValue::boolean(dark)},
                                  {QStringLiteral("timestamp"), PayloadValue::string(now())}});
}

void SystemEventTrigger::networkUpdate(const NetworkPath& path)
{
    // The first report is the network as it stands at start, not a change.
    if (!m_networkFirstSeen) {
        m_networkFirstSeen = true;
        return;
    }
    const std::weak_ptr<SystemEventTrigger*> weak = m_self;
    m_sources.scheduler->schedule(m_networkDebounceID, networkDebounceSeconds, [weak, path] {
        if (const auto self = weak.lock())
            (*self)->handleNetworkPath(path);
    });
}

void SystemEventTrigger::handleNetworkPath(const NetworkPath& path)
{
    TriggerProtocol::fire(Payload{{QStringLiteral("event"), PayloadValue::string(QStringLiteral("network_changed"))},
                                  {QStringLiteral("networkType"), PayloadValue::string(path.networkType)},
                                  {QStringLiteral("isConnected"), PayloadValue::boolean(path.isConnected)},
                                  {QStringLiteral("isExpensive"), PayloadValue::boolean(path.isExpensive)},
                                  {QStringLiteral("timestamp"), PayloadValue::string(now())}});
}

void SystemEventTrigger::handleVolume(const QString& volumePath, const QString& event)
{
    TriggerProtocol::fire(Payload{{QStringLiteral("event"), PayloadValue::string(event)},
                                  {QStringLiteral("volumeName"), PayloadValue::string(QFileInfo(volumePath).fileName())},
                                  {QStringLiteral("volumePath"), PayloadValue::string(volumePath)},
                                  {QStringLiteral("timestamp"), PayloadValue::string(now())}});
}

void SystemEventTrigger::handleBluetooth(const QString& event, const BluetoothDeviceInfo& device)
{
    const bool connected = event == u"bluetooth_connected";
    const bool pairedOnly = connected ? m_bluetoothPairedOnly : m_bluetoothPairedOnlyDisconnect;
    const QString& filter = connected ? m_bluetoothDeviceFilter : m_bluetoothDeviceFilterDisconnect;
    if (pairedOnly && !device.isPaired)
        return;
    if (!filter.isEmpty() && !device.name.contains(filter, Qt::CaseInsensitive))
        return;
    Payload payload{{QStringLiteral("event"), PayloadValue::string(event)},
                    {QStringLiteral("timestamp"), PayloadValue::string(now())},
                    {QStringLiteral("deviceName"), PayloadValue::string(device.name)},
                    {QStringLiteral("deviceAddress"), PayloadValue::string(device.address)},
                    {QStringLiteral("deviceKind"), PayloadValue::string(device.deviceKind)},
                    {QStringLiteral("transport"), PayloadValue::string(device.transport)},
                    {QStringLiteral("isPaired"), PayloadValue::boolean(device.isPaired)},
                    {QStringLiteral("deviceClass"), PayloadValue::number(double(device.deviceClass))}};
    if (device.vendorID)
        payload.data.insert(QStringLiteral("vendorID"), PayloadValue::string(QString::number(*device.vendorID)));
    if (device.productID)
        payload.data.insert(QStringLiteral("productID"), PayloadValue::string(QString::number(*device.productID)));
    TriggerProtocol::fire(payload);
}
