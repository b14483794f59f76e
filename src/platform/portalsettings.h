#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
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
// missing. A portal that hangs holds start-up for one second at most; when it
// has not answered by then, the setting is asked for again without waiting and
// `lateAnswer` gets that answer (on `context`'s thread) whenever it comes, as a
// portal that is still starting up answers after its time-out.
std::optional<QVariant> read(const QString& service, const QString& group, const QString& key, QObject* context,
                             std::function<void(const QVariant&)> lateAnswer);

// Connects the portal's SettingChanged(QString, QString, QDBusVariant) to
// `slot` of `receiver` (a SLOT() text).
void connectChanges(const QString& service, QObject* receiver, const char* slot);

}  // namespace PortalSettings
