#include "platform/portalsettings.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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

namespace {

bool carriesValue(const QDBusMessage& reply)
{
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}

bool timedOut(const QDBusMessage& reply)
{
    const QDBusError::ErrorType error = QDBusError(reply).type();
    return error == QDBusError::NoReply || error == QDBusError::Timeout;
}

}  // namespace

std::optional<QVariant> PortalSettings::read(const QString& service, const QString& group, const QString& key,
                                             QObject* context, std::function<void(const QVariant&)> lateAnswer)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << group << key;
    // A portal that hangs must not hold up start-up for long.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (carriesValue(reply))
        return unwrapped(reply.arguments().constFirst());
    qCDebug(lcPortal) << "No" << group << key << "from the desktop portal:" << reply.errorMessage();
    if (!timedOut(reply) || !lateAnswer)
        return std::nullopt;
    // The bus drops an answer to the call that gave up, so a new call waits for
    // it (for the bus's own, much longer time-out) in the background.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [lateAnswer = std::move(lateAnswer), group, key](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         const QDBusMessage late = finished->reply();
                         if (!carriesValue(late)) {
                             qCDebug(lcPortal) << "Still no" << group << key << "from the desktop portal:"
                                               << late.errorMessage();
                             return;
                         }
                         lateAnswer(unwrapped(late.arguments().constFirst()));
                     });
    return std::nullopt;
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
