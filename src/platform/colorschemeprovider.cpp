#include "platform/colorschemeprovider.h"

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
    : ColorSchemeProvider(parent), m_fallbackIsDark(std::move(fallbackIsDark)),
      m_setting(service, appearanceGroup, colorSchemeKey,
                [this](const std::optional<QVariant>& value) { apply(value ? portalNumber(*value) : -1); }, this)
{
    refresh();
}

void PortalColorSchemeProvider::refresh()
{
    m_setting.refresh();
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
