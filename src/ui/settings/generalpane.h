#pragma once

#include <QWidget>

class AppearanceController;
class IconController;
class QCheckBox;
class QComboBox;
class Updater;

// General settings: the windows' appearance, the application icon, and
// whether to check for updates by itself. Every change is stored and applied
// at once.
class GeneralPane : public QWidget {
    Q_OBJECT
public:
    GeneralPane(AppearanceController& appearance, IconController& icons, Updater& updater, QWidget* parent = nullptr);

    QComboBox* appearancePicker() const { return m_appearance; }
    QComboBox* iconPicker() const { return m_icon; }
    QCheckBox* automaticChecksSwitch() const { return m_automatic; }

private:
    QComboBox* m_appearance;
    QComboBox* m_icon;
    QCheckBox* m_automatic;
};

// The settings window's content: sections on the left (General first), the
// chosen section's pane on the right.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppearanceController& appearance, IconController& icons, Updater& updater, QWidget* parent = nullptr);

    GeneralPane* generalPane() const { return m_general; }

private:
    GeneralPane* m_general;
};
