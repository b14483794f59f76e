#pragma once

#include <QWidget>

class Preferences;
class SettingsHero;
class ToggleSwitch;

// The AI Flow Builder section: one switch over "experimental.aiFlowBuilder"
// (on when missing), which the flow editor follows for its chat capsule.
class ExperimentalPane : public QWidget {
    Q_OBJECT
public:
    explicit ExperimentalPane(Preferences& preferences, QWidget* parent = nullptr);

    SettingsHero* hero() const { return m_hero; }
    ToggleSwitch* builderSwitch() const { return m_switch; }

private:
    SettingsHero* m_hero;
    ToggleSwitch* m_switch;
};
