#include "ui/settings/experimentalpane.h"

#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"
#include "ui/settings/experimentalpresenter.h"
#include "ui/settings/settingswidgets.h"

#include <QVBoxLayout>

ExperimentalPane::ExperimentalPane(ExperimentalPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_hero(new SettingsHero), m_switch(new ToggleSwitch)
{
    m_hero->setHeader(QStringLiteral("AI"));
    m_hero->setTitle(QStringLiteral("AI Flow Builder"));
    m_hero->setSubtitle(QStringLiteral("Describe a workflow in plain English and watch it build on the canvas."));
    m_hero->setAccent(SettingsAccent::flowBuilder());

    m_switch->setChecked(presenter.builderEnabled());
    connect(m_switch, &QAbstractButton::toggled, &presenter, &ExperimentalPresenter::setBuilderEnabled);
    connect(&presenter, &ExperimentalPresenter::builderEnabledChanged, m_switch, [this](bool on) {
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
