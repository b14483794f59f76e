#include "platform/colorschemeprovider.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcAppearance, "com.ferrowisps.app.appearance")

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// The portal wraps the value once more than the signature says (Read returns
// a variant holding a variant); unwrap until a plain value is left.
int unwrapPortalValue(QVariant value)
{
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>()
                        && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok && number <= 2 ? int(number) : -1;
}

}  // namespace

PortalColorSchemeProvider::PortalColorSchemeProvider(std::function<bool()> fallbackIsDark, const QString& service,
                                                     QObject* parent)
    : ColorSchemeProvider(parent), m_fallbackIsDark(std::move(fallbackIsDark)), m_service(service)
{
    // The bus matches the signal to the slot by the slot's parameter types, so
    // the variant type must be known by name before connecting.
    qRegisterMetaType<QDBusVariant>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        bus.connect(m_service, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
    refresh();
}

void PortalColorSchemeProvider::refresh()
{
    int value = -1;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(m_service, portalPath, settingsInterface,
                                                           QStringLiteral("Read"));
        call << appearanceGroup << colorSchemeKey;
        // A portal that hangs must not hold up start-up for long.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            value = unwrapPortalValue(reply.arguments().constFirst());
        else
            qCDebug(lcAppearance) << "No colour scheme from the desktop portal:" << reply.errorMessage();
    }
    apply(value);
}

void PortalColorSchemeProvider::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    apply(unwrapPortalValue(value.variant()));
}

void PortalColorSchemeProvider::apply(int portalValue)
{
    m_portalValue = portalValue;
    ColorScheme scheme;
    if (portalValue == 1)
        scheme = ColorScheme::Dark;
    else if (portalValue == 2)
        scheme = ColorScheme::Light;
    else
        scheme = m_fallbackIsDark && m_fallbackIsDark() ? ColorScheme::Dark : ColorScheme::Light;
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    emit colorSchemeChanged(scheme);
}
