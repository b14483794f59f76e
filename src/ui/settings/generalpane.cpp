#include "ui/settings/generalpane.h"

#include "ui/common/appearance.h"
#include "ui/common/iconmap.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"
#include "ui/settings/generalpresenter.h"
#include "ui/settings/settingswidgets.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A segmented picker: one checkable button per option, side by side.
QWidget* segments(QButtonGroup* group, const QStringList& labels, int chosen)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i]);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setMinimumWidth(72);
        group->addButton(button, i);
        row->addWidget(button);
    }
    group->setExclusive(true);
    if (QAbstractButton* button = group->button(chosen))
        button->setChecked(true);
    return box;
}

}  // namespace

GeneralPane::GeneralPane(GeneralPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_hero(new SettingsHero), m_theme(new QButtonGroup(this)), m_icon(new QButtonGroup(this)),
      m_automatic(new ToggleSwitch), m_releaseNotes(new QToolButton)
{
    m_hero->setHeader(QStringLiteral("General"));
    m_hero->setTitle(GeneralPresenter::titleText(QCoreApplication::applicationVersion()));
    m_hero->setAccent(SettingsAccent::general());
    m_releaseNotes->setText(QStringLiteral("Release notes"));
    m_releaseNotes->setIcon(symbolIcon(QStringLiteral("arrow.up.right"), QColor(255, 255, 255, 217)));
    m_releaseNotes->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_releaseNotes->setIconSize(QSize(11, 11));
    m_releaseNotes->setAutoRaise(true);
    m_releaseNotes->setCursor(Qt::PointingHandCursor);
    m_releaseNotes->setLayoutDirection(Qt::RightToLeft);  // the arrow after the words
    m_releaseNotes->setStyleSheet(QStringLiteral(
        "QToolButton { color: rgba(255,255,255,217); font-size: 11px; font-weight: 600; border: none; "
        "background: transparent; padding: 0; }"));
    // Its keyboard focus ring is drawn in the highlight colour, which would
    // not show on the header's own colour: light, as its words are.
    QPalette onHeader = m_releaseNotes->palette();
    onHeader.setColor(QPalette::Active, QPalette::Highlight, QColor(255, 255, 255, 230));
    onHeader.setColor(QPalette::Inactive, QPalette::Highlight, QColor(255, 255, 255, 230));
    m_releaseNotes->setPalette(onHeader);
    m_hero->setAction(m_releaseNotes);
    connect(m_releaseNotes, &QToolButton::clicked, &presenter, &GeneralPresenter::openReleaseNotes);

    QStringList themeLabels;
    for (Appearance value : allAppearances())
        themeLabels << appearanceDisplayName(value);
    QStringList iconLabels;
    for (IconAppearance value : allIconAppearances())
        iconLabels << iconAppearanceDisplayName(value);
    auto* look = new SettingsGroup(QStringLiteral("Appearance"));
    look->addRow(QStringLiteral("Theme"),
                 segments(m_theme, themeLabels, int(allAppearances().indexOf(presenter.appearance()))));
    look->addRow(QStringLiteral("App Icon"),
                 segments(m_icon, iconLabels, int(allIconAppearances().indexOf(presenter.iconAppearance()))));
    look->addWidget(captionLabel(QStringLiteral("Changes the taskbar and app-switcher icon.")));

    auto* updates = new SettingsGroup(QStringLiteral("Updates"));
    m_automatic->setChecked(presenter.automaticallyChecks());
    updates->addRow(QStringLiteral("Automatically check for updates"), m_automatic);
    updates->addWidget(captionLabel(QStringLiteral(
        "Update checks only read the update feed set in the preferences and tell you about a new version; "
        "nothing is downloaded or installed.")));

    auto* page = new SettingsPage;
    page->add(m_hero);
    page->add(look);
    page->add(updates);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    connect(m_theme, &QButtonGroup::idClicked, &presenter,
            [&presenter](int id) { presenter.setAppearance(allAppearances().value(id)); });
    connect(m_icon, &QButtonGroup::idClicked, &presenter,
            [&presenter](int id) { presenter.setIconAppearance(allIconAppearances().value(id)); });
    connect(m_automatic, &QAbstractButton::toggled, &presenter, &GeneralPresenter::setAutomaticallyChecks);
    // Changes made elsewhere show here too.
    connect(&presenter, &GeneralPresenter::appearanceChanged, this, [this](Appearance value) {
        if (QAbstractButton* button = m_theme->button(int(allAppearances().indexOf(value))))
            button->setChecked(true);
    });
    connect(&presenter, &GeneralPresenter::iconAppearanceChanged, this, [this](IconAppearance value) {
        if (QAbstractButton* button = m_icon->button(int(allIconAppearances().indexOf(value))))
            button->setChecked(true);
    });
    connect(&presenter, &GeneralPresenter::automaticallyChecksChanged, this, [this](bool on) {
        if (m_automatic->isChecked() != on)
            m_automatic->setChecked(on);
    });
    connect(&presenter, &GeneralPresenter::updateStatusChanged, m_hero, &SettingsHero::setSubtitle);
    m_hero->setSubtitle(presenter.updateStatus());
}
