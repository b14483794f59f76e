#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ColorSchemeProvider;
class QImage;
class Preferences;
class QStyle;

// The two look choices of the General settings: the windows' appearance and
// the application icon. Both have the cases System, Light and Dark, stored by
// their raw value; a stored text that is no raw value (also "Dark") reads as
// System.
enum class Appearance { System, Light, Dark };
enum class IconAppearance { System, Light, Dark };

QString appearanceRawValue(Appearance value);
QString appearanceDisplayName(Appearance value);
Appearance appearanceFromRawValue(const QString& raw);
const QList<Appearance>& allAppearances();

QString iconAppearanceRawValue(IconAppearance value);
QString iconAppearanceDisplayName(IconAppearance value);
IconAppearance iconAppearanceFromRawValue(const QString& raw);
const QList<IconAppearance>& allIconAppearances();

// The application's artwork, drawn from the logo mark: the application icon
// ("AppIconLight", "AppIconDark") and the logo ("Logo", light and dark
// renderings). An unknown name gives a null image.
QImage namedAppImage(const QString& name, int size = 256);
QImage logoArtwork(bool dark, int size);

// The application's widget style: Fusion, which draws every control from the
// palette, with the checked face of buttons (a segmented picker's chosen
// segment) tinted with the highlight on a dark palette, where Fusion's own
// darkening barely shows. Without a desktop icon theme, the pictures the first
// window asks for (a line edit's clear button, a menu bar's overflow arrow)
// are read by the built-in PNG reader, so showing them loads no image-format
// plugin.
QStyle* createApplicationStyle();

// The windows' appearance. Qt has no per-application appearance switch, so
// apply() installs a light or dark palette on the application (for System the
// one that matches the desktop's colour scheme, followed live). A choice
// stored in the preferences by anyone is applied at once.
class AppearanceController : public QObject {
    Q_OBJECT
public:
    AppearanceController(Preferences& preferences, ColorSchemeProvider& scheme, QObject* parent = nullptr);

    Appearance appearance() const { return m_appearance; }
    // Stores the choice, then applies it.
    void setAppearance(Appearance appearance);
    void apply();
    // Whether apply() chooses dark windows now.
    bool effectiveDark() const;

signals:
    void appearanceChanged(Appearance appearance);

private:
    // Takes `appearance` as the current choice; applies and announces it when
    // it differs from the one before.
    bool adopt(Appearance appearance);

    Preferences& m_preferences;
    ColorSchemeProvider& m_scheme;
    Appearance m_appearance;
};

// The application icon. It follows the desktop's colour scheme for System,
// not the windows' own appearance: dark windows on a light desktop keep the
// light icon. Like the appearance, it follows its preference wherever that is
// changed.
class IconController : public QObject {
    Q_OBJECT
public:
    IconController(Preferences& preferences, ColorSchemeProvider& scheme, QObject* parent = nullptr);

    IconAppearance iconAppearance() const { return m_iconAppearance; }
    void setIconAppearance(IconAppearance value);

    bool systemIsDark() const;
    // "AppIconDark" or "AppIconLight" for the current choice and scheme.
    QString iconName() const;
    // Sets the application's window icon to iconName()'s image.
    void applyIcon();
    QString appliedIconName() const { return m_appliedIconName; }

signals:
    void iconAppearanceChanged(IconAppearance value);

private:
    bool adopt(IconAppearance value);

    Preferences& m_preferences;
    ColorSchemeProvider& m_scheme;
    IconAppearance m_iconAppearance;
    QString m_appliedIconName;
};
