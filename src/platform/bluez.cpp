#include "platform/bluez.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcBluetooth, "com.ferrowisps.app.bluetooth-observer")

namespace {

const QString service = QStringLiteral("org.bluez");
const QString deviceInterface = QStringLiteral("org.bluez.Device1");
const QString adapterInterface = QStringLiteral("org.bluez.Adapter1");
const QString objectManager = QStringLiteral("org.freedesktop.DBus.ObjectManager");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// A BlueZ call that does not answer within this time counts as failed; a
// hung daemon must not hold up the main thread or a run for long.
constexpr int callTimeoutMs = 5000;

std::optional<qint64> integerValue(const QVariant& value)
{
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok && value.isValid() ? std::optional<qint64>(number) : std::nullopt;
}

} // namespace

BluetoothHidProperties bluezHidProperties(const QVariantMap& device)
{
    BluetoothHidProperties properties;
    static const QRegularExpression modalias(QStringLiteral("^[a-z]+:v([0-9A-Fa-f]{4})p([0-9A-Fa-f]{4})"));
    const QRegularExpressionMatch match = modalias.match(device.value(QStringLiteral("Modalias")).toString());
    if (match.hasMatch()) {
        properties.vendorID = match.captured(1).toLongLong(nullptr, 16);
        properties.productID = match.captured(2).toLongLong(nullptr, 16);
    }
    // GAP appearance: category 15 is a HID device, its sub-category the kind;
    // those map onto the Generic Desktop usages (page 1).
    if (const std::optional<qint64> appearance = integerValue(device.value(QStringLiteral("Appearance")))) {
        if (((*appearance >> 6) & 0x3FF) == 15) {
            static const QHash<qint64, qint64> usages{{1, 6}, {2, 2}, {3, 4}, {4, 5}};
            if (const auto usage = usages.constFind(*appearance & 0x3F); usage != usages.cend()) {
                properties.primaryUsagePage = 1;
                properties.primaryUsage = *usage;
            }
        }
    }
    return properties;
}

BluetoothDeviceInfo bluezDeviceInfo(const QVariantMap& device, bool withConnection)
{
    BluetoothDeviceInfo info;
    info.address = device.value(QStringLiteral("Address")).toString();
    // BlueZ's "Alias" is the name the user gave the device, else its own
    // name, else its address written with dashes; that last form is not a
    // name, so the address stands in for it.
    const QString alias = device.value(QStringLiteral("Alias")).toString();
    const QString ownName = device.value(QStringLiteral("Name")).toString();
    QString dashed = info.address;
    dashed.replace(QLatin1Char(':'), QLatin1Char('-'));
    if (!alias.isEmpty() && alias != dashed)
        info.name = alias;
    else if (!ownName.isEmpty())
        info.name = ownName;
    else
        info.name = info.address;
    info.isPaired = device.value(QStringLiteral("Paired")).toBool();
    info.deviceClass = integerValue(device.value(QStringLiteral("Class"))).value_or(0) & 0xFFFFFFFF;
    const BluetoothHidProperties hid = bluezHidProperties(device);
    info.deviceKind = bluetoothDeviceKind(info.deviceClass, hid.primaryUsagePage, hid.primaryUsage);
    info.transport = info.deviceClass != 0 ? QStringLiteral("classic") : QStringLiteral("ble");
    info.vendorID = hid.vendorID;
    info.productID = hid.productID;
    info.isConnected = withConnection && device.value(QStringLiteral("Connected")).toBool();
    return info;
}

QDBusConnection bluezBus(const QString& address)
{
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    const QString name = QStringLiteral("ferrowisps-bluez-") + address;
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    return QDBusConnection::connectToBus(address, name);
}

BlueZObjects readBlueZObjects(const QDBusConnection& bus)
{
    BlueZObjects read;
    if (!bus.isConnected()) {
        read.errorName = QStringLiteral("org.freedesktop.DBus.Error.Disconnected");
        return read;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/"), objectManager,
                                                             QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, callTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        read.errorName = reply.errorName().isEmpty() ? QStringLiteral("org.freedesktop.DBus.Error.Failed") : reply.errorName();
        return read;
    }
    const auto objects = qdbus_cast<QMap<QDBusObjectPath, QMap<QString, QVariantMap>>>(reply.arguments().constFirst());
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        read.objects.insert(it.key().path(), it.value());
    return read;
}

bool bluezRefusesAccess(const QString& errorName)
{
    return errorName == u"org.freedesktop.DBus.Error.AccessDenied" || errorName == u"org.bluez.Error.NotPermitted"
           || errorName == u"org.bluez.Error.NotAuthorized";
}

SystemBluetoothObserver::SystemBluetoothObserver(std::unique_ptr<BluetoothEventReducer> reducer,
                                                 QString systemBusAddress, QObject* parent)
    : QObject(parent), m_reducer(std::move(reducer)), m_busAddress(std::move(systemBusAddress)),
      m_bus(bluezBus(m_busAddress))
{
    // The observer outlives no callback: the reducer is its own, and the
    // reducer's work items hold the reducer weakly.
    m_reducer->onConnect = [this](const BluetoothDeviceInfo& device) {
        if (onDeviceConnected)
            onDeviceConnected(device);
    };
    m_reducer->onDisconnect = [this](const BluetoothDeviceInfo& device) {
        if (onDeviceDisconnected)
            onDeviceDisconnected(device);
    };
}

SystemBluetoothObserver::~SystemBluetoothObserver()
{
    stopObserving();
}

void SystemBluetoothObserver::startObserving()
{
    if (m_observing)
        return;
    const BlueZObjects read = readBlueZObjects(m_bus);
    if (bluezRefusesAccess(read.errorName)) {
        qCInfo(lcBluetooth, "Bluetooth access denied/restricted — observer not armed.");
        if (onDegradedAccess)
            onDegradedAccess(BluetoothAccessState::denied);
        return;
    }
    // BlueZ not running yet is no failure: it announces its devices as they
    // appear once it starts.
    for (auto it = read.objects.cbegin(); it != read.objects.cend(); ++it) {
        const QVariantMap device = it.value().value(deviceInterface);
        if (!it.value().contains(deviceInterface))
            continue;
        m_devices.insert(it.key(), device);
        const QString address = device.value(QStringLiteral("Address")).toString();
        if (!address.isEmpty() && device.value(QStringLiteral("Connected")).toBool())
            m_reducer->seedConnected(address);
    }
    subscribe(true);
    m_observing = true;
}

void SystemBluetoothObserver::stopObserving()
{
    if (m_observing)
        subscribe(false);
    m_observing = false;
    m_devices.clear();
    m_reducer->reset();
}

void SystemBluetoothObserver::subscribe(bool on)
{
    // An empty path matches the signals of every object BlueZ has.
    struct Signal {
        QString path, interface, name;
        const char* slot;
    };
    const Signal signals_[] = {
        {QString(), propertiesInterface, QStringLiteral("PropertiesChanged"), SLOT(onPropertiesChanged(QDBusMessage))},
        {QStringLiteral("/"), objectManager, QStringLiteral("InterfacesAdded"), SLOT(onInterfacesAdded(QDBusMessage))},
        {QStringLiteral("/"), objectManager, QStringLiteral("InterfacesRemoved"), SLOT(onInterfacesRemoved(QDBusMessage))},
    };
    for (const Signal& signal : signals_) {
        if (on)
            m_bus.connect(service, signal.path, signal.interface, signal.name, this, signal.slot);
        else
            m_bus.disconnect(service, signal.path, signal.interface, signal.name, this, signal.slot);
    }
}

void SystemBluetoothObserver::onPropertiesChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (!m_observing || arguments.size() < 2)
        return;
    const QString interface = arguments.at(0).toString();
    const auto changed = qdbus_cast<QVariantMap>(arguments.at(1));
    if (interface == deviceInterface)
        deviceChanged(message.path(), changed);
    else if (interface == adapterInterface)
        adapterChanged(changed);
}

void SystemBluetoothObserver::deviceChanged(const QString& path, const QVariantMap& changed)
{
    QVariantMap& device = m_devices[path];
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        device.insert(it.key(), it.value());
    if (!changed.contains(QStringLiteral("Connected")) || device.value(QStringLiteral("Address")).toString().isEmpty())
        return;
    const BluetoothDeviceInfo record = bluezDeviceInfo(device, false);
    if (changed.value(QStringLiteral("Connected")).toBool())
        m_reducer->handleConnect(record);
    else
        m_reducer->handleDisconnect(record);
}

void SystemBluetoothObserver::adapterChanged(const QVariantMap& changed)
{
    const auto powered = changed.constFind(QStringLiteral("Powered"));
    if (powered == changed.cend())
        return;
    if (powered->toBool()) {
        qCInfo(lcBluetooth, "Bluetooth radio powered on — reconnect burst will fire.");
        return;
    }
    qCInfo(lcBluetooth, "Bluetooth radio powered off — clearing state, suppressing disconnects.");
    m_reducer->reset();
}

void SystemBluetoothObserver::onInterfacesAdded(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (!m_observing || arguments.size() < 2)
        return;
    const QString path = qdbus_cast<QDBusObjectPath>(arguments.at(0)).path();
    const auto interfaces = qdbus_cast<QMap<QString, QVariantMap>>(arguments.at(1));
    if (!interfaces.contains(deviceInterface))
        return;
    const QVariantMap device = interfaces.value(deviceInterface);
    m_devices.insert(path, device);
    if (device.value(QStringLiteral("Connected")).toBool() && !device.value(QStringLiteral("Address")).toString().isEmpty())
        m_reducer->handleConnect(bluezDeviceInfo(device, false));
}

void SystemBluetoothObserver::onInterfacesRemoved(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (!m_observing || arguments.size() < 2)
        return;
    const QString path = qdbus_cast<QDBusObjectPath>(arguments.at(0)).path();
    if (!qdbus_cast<QStringList>(arguments.at(1)).contains(deviceInterface))
        return;
    // A device that is removed while connected has gone away.
    const QVariantMap device = m_devices.take(path);
    if (!device.value(QStringLiteral("Address")).toString().isEmpty())
        m_reducer->handleDisconnect(bluezDeviceInfo(device, false));
}

QList<BluetoothDeviceInfo> SystemBluetoothSnapshot::pairedDevices(bool includeOffline) const
{
    const BlueZObjects read = readBlueZObjects(bluezBus(m_busAddress));
    QList<BluetoothDeviceInfo> connected;
    QList<BluetoothDeviceInfo> offline;
    for (auto it = read.objects.cbegin(); it != read.objects.cend(); ++it) {
        if (!it.value().contains(deviceInterface))
            continue;
        const BluetoothDeviceInfo info = bluezDeviceInfo(it.value().value(deviceInterface), true);
        if (info.address.isEmpty() || !info.isPaired)
            continue;
        (info.isConnected ? connected : offline).append(info);
    }
    return merge(connected, offline, includeOffline);
}

QList<BluetoothDeviceInfo> SystemBluetoothSnapshot::merge(const QList<BluetoothDeviceInfo>& connected,
                                                          const QList<BluetoothDeviceInfo>& offline, bool includeOffline)
{
    QList<BluetoothDeviceInfo> result;
    QHash<QString, qsizetype> places;
    for (const BluetoothDeviceInfo& device : connected) {
        const auto place = places.constFind(device.address);
        if (place != places.cend()) {
            result[*place] = device;
            continue;
        }
        places.insert(device.address, result.size());
        result.append(device);
    }
    if (!includeOffline)
        return result;
    for (const BluetoothDeviceInfo& device : offline) {
        if (places.contains(device.address))
            continue;
        places.insert(device.address, result.size());
        result.append(device);
    }
    return result;
}
