#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

// The desktop portal's Settings interface on the session bus, shared by the
// providers that follow a desktop setting live.
namespace PortalSettings {

inline const QString defaultService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal wraps a value once more than the signature says (Read returns a
// variant holding a variant); unwraps until a plain value is left.
QVariant unwrapped(QVariant value);

// The setting's plain value; none when the bus, the portal or the setting is
// missing (a hanging portal is given one second).
std::optional<QVariant> read(const QString& service, const QString& group, const QString& key);

// Connects the portal's SettingChanged(QString, QString, QDBusVariant) to
// `slot` of `receiver` (a SLOT() text).
void connectChanges(const QString& service, QObject* receiver, const char* slot);

}  // namespace PortalSettings
