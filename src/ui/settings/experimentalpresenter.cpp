#include "ui/settings/experimentalpresenter.h"

#include "platform/preferences.h"

ExperimentalPresenter::ExperimentalPresenter(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences),
      m_builderEnabled(preferences.boolValue(PreferenceKeys::experimentalAIFlowBuilder, true))
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key != PreferenceKeys::experimentalAIFlowBuilder)
            return;
        const bool on = m_preferences.boolValue(key, true);
        if (on == m_builderEnabled)
            return;
        m_builderEnabled = on;
        emit builderEnabledChanged(on);
    });
}

void ExperimentalPresenter::setBuilderEnabled(bool enabled)
{
    // Announced through the preference's own change, like a change made
    // elsewhere.
    m_preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, enabled);
}
