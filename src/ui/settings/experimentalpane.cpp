#include "ui/settings/experimentalpane.h"

#include "platform/preferences.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"
#include "ui/settings/settingswidgets.h"

#include <QVBoxLayout>

ExperimentalPane::ExperimentalPane(Preferences& preferences, QWidget* parent)
    : QWidget(parent), m_hero(new SettingsHero), m_switch(new ToggleSwitch)
{
    m_hero->setHeader(QStringLiteral("AI"));
    m_hero->setTitle(QStringLiteral("AI Flow Builder"));
    m_hero->setSubtitle(QStringLiteral("Describe a workflow in plain English and watch it build on the canvas."));
    m_hero->setAccent(SettingsAccent::flowBuilder());

    m_switch->setChecked(preferences.boolValue(PreferenceKeys::experimentalAIFlowBuilder, true));
    connect(m_switch, &QAbstractButton::toggled, this, [&preferences](bool on) {
        preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, on);
    });
    connect(&preferences, &Preferences::changed, this, [this, &preferences](const QString& key) {
        if (key != PreferenceKeys::experimentalAIFlowBuilder)
            return;
        const bool on = preferences.boolValue(key, true);
        if (m_switch->isChecked() != on)
            m_switch->setChecked(on);
    });

    auto* group = new SettingsGroup;
    group->addRow(QStringLiteral("Enable the AI Flow Builder"), m_switch);
    group->addWidget(captionLabel(QStringLiteral(
        "Build flows by describing them in a chat on the canvas. Requires a configured AI provider "
        "(Settings → AI Providers). Turning this off hides the chat capsule entirely.")));

    auto* page = new SettingsPage;
    page->add(m_hero);
    page->add(group);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);
}
