#include "platform/bluetooth.h"

#include "platform/timeoutscheduling.h"

QString bluetoothDeviceKind(qint64 classOfDevice, std::optional<qint64> primaryUsagePage,
                            std::optional<qint64> primaryUsage)
{
    if (classOfDevice == 0) {
        // Low-energy devices have no class; their HID usage tells the kind.
        if (primaryUsagePage != 1 || !primaryUsage)
            return QStringLiteral("unknown");
        switch (*primaryUsage) {
        case 6: return QStringLiteral("keyboard");
        case 5: return QStringLiteral("gamepad");
        case 2: return QStringLiteral("mouse");
        default: return QStringLiteral("unknown");
        }
    }
    const qint64 major = (classOfDevice >> 8) & 0x1F;
    switch (major) {
    case 1: return QStringLiteral("computer");
    case 2: return QStringLiteral("phone");
    case 4: return (classOfDevice & 0xFC) == 0x18 ? QStringLiteral("headphones") : QStringLiteral("audio");
    case 5: {
        // Peripheral: bits 6 and 7 say keyboard and/or pointing device; a
        // device that is neither may be a gamepad (minor bits 2 to 5 = 2).
        switch ((classOfDevice >> 6) & 3) {
        case 1:
        case 3: return QStringLiteral("keyboard");
        case 2: return QStringLiteral("mouse");
        default: return (classOfDevice & 0x3C) == 0x08 ? QStringLiteral("gamepad") : QStringLiteral("unknown");
        }
    }
    default: return QStringLiteral("unknown");
    }
}

BluetoothEventReducer::BluetoothEventReducer(TimeoutScheduling& scheduler)
    : m_scheduler(scheduler), m_self(std::make_shared<BluetoothEventReducer*>(this))
{
}

BluetoothEventReducer::~BluetoothEventReducer()
{
    reset();
}

void BluetoothEventReducer::handleConnect(const BluetoothDeviceInfo& device)
{
    const auto pending = m_pendingDisconnects.constFind(device.address);
    if (pending != m_pendingDisconnects.cend()) {
        m_scheduler.cancel(*pending);
        m_pendingDisconnects.erase(pending);
    }
    if (m_knownConnected.contains(device.address))
        return;
    m_knownConnected.insert(device.address);
    if (onConnect)
        onConnect(device);
}

void BluetoothEventReducer::handleDisconnect(const BluetoothDeviceInfo& device)
{
    if (!m_knownConnected.contains(device.address))
        return;
    // Scheduling the address's id again replaces the pending item, so a
    // second disconnect restarts the interval with the newer record.
    const QUuid id = m_pendingDisconnects.value(device.address, QUuid::createUuid());
    m_pendingDisconnects.insert(device.address, id);
    const std::weak_ptr<BluetoothEventReducer*> weak = m_self;
    m_scheduler.schedule(id, debounceInterval, [weak, device] {
        const auto self = weak.lock();
        if (!self)
            return;
        BluetoothEventReducer& reducer = **self;
        reducer.m_knownConnected.remove(device.address);
        reducer.m_pendingDisconnects.remove(device.address);
        if (reducer.onDisconnect)
            reducer.onDisconnect(device);
    });
}

void BluetoothEventReducer::reset()
{
    for (const QUuid& id : std::as_const(m_pendingDisconnects))
        m_scheduler.cancel(id);
    m_pendingDisconnects.clear();
    m_knownConnected.clear();
}
