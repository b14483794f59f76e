#pragma once

#include <QWidget>

class GeneralPresenter;
class QButtonGroup;
class QToolButton;
class SettingsHero;
class ToggleSwitch;

// The General section: the application and its version in the header with
// the state of update checks, the windows' theme and the application icon,
// and whether to check for updates by itself. It shows what its presenter
// announces and forwards the user's choices to it.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    explicit GeneralPane(GeneralPresenter& presenter, QWidget* parent = nullptr);

    SettingsHero* hero() const { return m_hero; }
    QButtonGroup* themePicker() const { return m_theme; }
    QButtonGroup* iconPicker() const { return m_icon; }
    ToggleSwitch* automaticChecksSwitch() const { return m_automatic; }
    QToolButton* releaseNotesButton() const { return m_releaseNotes; }

private:
    SettingsHero* m_hero;
    QButtonGroup* m_theme;
    QButtonGroup* m_icon;
    ToggleSwitch* m_automatic;
    QToolButton* m_releaseNotes;
};
