#pragma once

#include "platform/portalsettingfollower.h"

#include <QObject>
#include <QString>

#include <functional>

// Whether the desktop asks for light or dark windows. Qt 6.4 has no
// colour-scheme API, so the answer comes from the desktop portal's
// "org.freedesktop.appearance" / "color-scheme" setting, followed live through
// its SettingChanged signal; where no portal answers (or it says "no
// preference") an injected fallback decides, in the application the lightness
// of the widget palette. The system-event trigger and the icon and logo follow
// the same provider.
enum class ColorScheme { Light, Dark };

class ColorSchemeProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ColorSchemeProvider() override = default;

    virtual ColorScheme colorScheme() const = 0;
    bool isDark() const { return colorScheme() == ColorScheme::Dark; }

signals:
    // Emitted only when the scheme actually changes.
    void colorSchemeChanged(ColorScheme scheme);
};

// The desktop portal on the session bus. `fallbackIsDark` answers while the
// portal is missing or has no preference; it is asked again on every read, so
// a palette fallback follows palette changes that the owner reports through
// refresh().
class PortalColorSchemeProvider final : public ColorSchemeProvider {
    Q_OBJECT
public:
    static inline const QString defaultService = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit PortalColorSchemeProvider(std::function<bool()> fallbackIsDark = {},
                                       const QString& service = defaultService, QObject* parent = nullptr);

    ColorScheme colorScheme() const override { return m_scheme; }

    // Reads the portal again (and the fallback) and announces a change; a
    // portal too slow to answer at once is followed when its answer comes.
    void refresh();

    // The portal's value: 0 no preference, 1 prefer dark, 2 prefer light;
    // -1 when nothing could be read.
    int portalValue() const { return m_portalValue; }

private:
    void apply(int portalValue);

    std::function<bool()> m_fallbackIsDark;
    int m_portalValue = -1;
    ColorScheme m_scheme = ColorScheme::Light;
    PortalSettingFollower m_setting;
};

// A provider whose answer a test sets by hand.
class FixedColorSchemeProvider final : public ColorSchemeProvider {
    Q_OBJECT
public:
    explicit FixedColorSchemeProvider(ColorScheme scheme = ColorScheme::Light, QObject* parent = nullptr)
        : ColorSchemeProvider(parent), m_scheme(scheme) {}
    ColorScheme colorScheme() const override { return m_scheme; }
    void setColorScheme(ColorScheme scheme)
    {
        if (scheme == m_scheme)
            return;
        m_scheme = scheme;
        emit colorSchemeChanged(scheme);
    }

private:
    ColorScheme m_scheme;
};
