#include "platform/portalsettings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPortal, "com.ferrowisps.app.appearance")

}  // namespace

QVariant PortalSettings::unwrapped(QVariant value)
{
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<QVariant> PortalSettings::read(const QString& service, const QString& group, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << group << key;
    // A portal that hangs must not hold up start-up for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCDebug(lcPortal) << "No" << group << key << "from the desktop portal:" << reply.errorMessage();
        return std::nullopt;
    }
    return unwrapped(reply.arguments().constFirst());
}

void PortalSettings::connectChanges(const QString& service, QObject* receiver, const char* slot)
{
    // The bus matches the signal to the slot by the slot's parameter types, so
    // the variant type must be known by name before connecting.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.connect(service, path, interface, QStringLiteral("SettingChanged"), receiver, slot);
}
