#pragma once

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QString>
#include <QVariant>

#include <optional>

// Why the secret service on the session bus cannot keep a secret for a test:
// it has no default collection, or that collection is locked (a desktop whose
// keyring is locked, a daemon started without "--unlock"). Nothing when the
// default collection is unlocked, and nothing when no secret service runs at
// all: the owner-only file then stands in, which the tests check themselves.
inline std::optional<QString> noUnlockedSecretCollection()
{
    const QString service = QStringLiteral("org.freedesktop.secrets");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(service).value())
        return std::nullopt;
    QDBusInterface secrets(service, QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), bus);
    const QDBusReply<QDBusObjectPath> alias = secrets.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    if (!alias.isValid())
        return QStringLiteral("the secret service did not name its default collection: ") + alias.error().message();
    if (alias.value().path() == QStringLiteral("/"))
        return QStringLiteral("the secret service has no default collection");
    QDBusInterface collection(service, alias.value().path(), QStringLiteral("org.freedesktop.Secret.Collection"), bus);
    const QVariant locked = collection.property("Locked");
    if (!locked.isValid())
        return QStringLiteral("the default secret collection does not say whether it is locked");
    if (locked.toBool())
        return QStringLiteral("the default secret collection is locked");
    return std::nullopt;
}
