#pragma once

#include <QWidget>

class ExperimentalPresenter;
class SettingsHero;
class ToggleSwitch;

// The AI Flow Builder section: one switch, rendered from its presenter and
// forwarding the user's flips to it.
class ExperimentalPane : public QWidget {
    Q_OBJECT
public:
    explicit ExperimentalPane(ExperimentalPresenter& presenter, QWidget* parent = nullptr);

    SettingsHero* hero() const { return m_hero; }
    ToggleSwitch* builderSwitch() const { return m_switch; }

private:
    SettingsHero* m_hero;
    ToggleSwitch* m_switch;
};
