#include "platform/colorschemeprovider.h"

#include "platform/portalsettings.h"

#include <QDBusVariant>

namespace {

const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

// 0 no preference, 1 dark, 2 light; -1 for anything else.
int portalNumber(const QVariant& value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok);
    return ok && number <= 2 ? int(number) : -1;
}

}  // namespace

PortalColorSchemeProvider::PortalColorSchemeProvider(std::function<bool()> fallbackIsDark, const QString& service,
                                                     QObject* parent)
    : ColorSchemeProvider(parent), m_fallbackIsDark(std::move(fallbackIsDark)), m_service(service)
{
    PortalSettings::connectChanges(m_service, this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    refresh();
}

void PortalColorSchemeProvider::refresh()
{
    const quint64 asked = ++m_answersSeen;
    const std::optional<QVariant> value =
        PortalSettings::read(m_service, appearanceGroup, colorSchemeKey, this, [this, asked](const QVariant& late) {
            // A change the portal announced meanwhile is newer than this answer.
            if (asked == m_answersSeen)
                apply(portalNumber(late));
        });
    apply(value ? portalNumber(*value) : -1);
}

void PortalColorSchemeProvider::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != appearanceGroup || key != colorSchemeKey)
        return;
    ++m_answersSeen;
    apply(portalNumber(PortalSettings::unwrapped(value.variant())));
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
