#pragma once

#include <QObject>

class Preferences;

// The AI Flow Builder section's state: whether the builder is on, kept in
// "experimental.aiFlowBuilder" (on when missing), which the flow editor
// follows for its chat capsule. A change made anywhere is announced.
class ExperimentalPresenter : public QObject {
    Q_OBJECT
public:
    explicit ExperimentalPresenter(Preferences& preferences, QObject* parent = nullptr);

    bool builderEnabled() const { return m_builderEnabled; }
    // The user's flip of the switch.
    void setBuilderEnabled(bool enabled);

signals:
    void builderEnabledChanged(bool enabled);

private:
    Preferences& m_preferences;
    bool m_builderEnabled;
};
