#pragma once

#include "ui/settings/settingsservices.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QToolButton;
class SettingsHero;
class ToggleSwitch;

// The General section: the application and its version in the header with
// the state of update checks, the windows' theme and the application icon,
// and whether to check for updates by itself. Every change is stored and
// applied at once by the controller that owns it.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    // "Ferrowisps v1.2.3", or "Ferrowisps v—" without a version.
    static QString titleText(const QString& version);
    // "Auto-updates off", "Auto-updates on", or "Auto-updates on · last
    // checked 2 hours ago".
    static QString updateStatusText(bool automaticallyChecks, const std::optional<QDateTime>& lastChecked,
                                    const QDateTime& now);

    explicit GeneralPane(const SettingsServices& services, QWidget* parent = nullptr);

    SettingsHero* hero() const { return m_hero; }
    QButtonGroup* themePicker() const { return m_theme; }
    QButtonGroup* iconPicker() const { return m_icon; }
    ToggleSwitch* automaticChecksSwitch() const { return m_automatic; }
    QToolButton* releaseNotesButton() const { return m_releaseNotes; }

private:
    void refreshSubtitle();

    SettingsServices m_services;
    SettingsHero* m_hero;
    QButtonGroup* m_theme;
    QButtonGroup* m_icon;
    ToggleSwitch* m_automatic;
    QToolButton* m_releaseNotes;
};
