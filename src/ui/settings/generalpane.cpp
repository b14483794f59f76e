#include "ui/settings/generalpane.h"

#include "ui/common/appearance.h"
#include "ui/common/iconmap.h"
#include "ui/common/updater.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QVBoxLayout>

GeneralPane::GeneralPane(AppearanceController& appearance, IconController& icons, Updater& updater, QWidget* parent)
    : QWidget(parent), m_appearance(new QComboBox), m_icon(new QComboBox),
      m_automatic(new QCheckBox(QStringLiteral("Automatically check for updates")))
{
    for (Appearance value : allAppearances())
        m_appearance->addItem(appearanceDisplayName(value), int(value));
    m_appearance->setCurrentIndex(int(allAppearances().indexOf(appearance.appearance())));
    for (IconAppearance value : allIconAppearances())
        m_icon->addItem(iconAppearanceDisplayName(value), int(value));
    m_icon->setCurrentIndex(int(allIconAppearances().indexOf(icons.iconAppearance())));
    m_automatic->setChecked(updater.automaticallyChecks());

    connect(m_appearance, &QComboBox::activated, this, [this, &appearance](int index) {
        appearance.setAppearance(Appearance(m_appearance->itemData(index).toInt()));
    });
    connect(m_icon, &QComboBox::activated, this,
            [this, &icons](int index) { icons.setIconAppearance(IconAppearance(m_icon->itemData(index).toInt())); });
    connect(m_automatic, &QCheckBox::toggled, &updater, &Updater::setAutomaticallyChecks);
    // Changes made elsewhere show here too.
    connect(&appearance, &AppearanceController::appearanceChanged, m_appearance,
            [this](Appearance value) { m_appearance->setCurrentIndex(int(allAppearances().indexOf(value))); });
    connect(&icons, &IconController::iconAppearanceChanged, m_icon,
            [this](IconAppearance value) { m_icon->setCurrentIndex(int(allIconAppearances().indexOf(value))); });
    connect(&updater, &Updater::automaticallyChecksChanged, m_automatic, [this](bool on) {
        if (m_automatic->isChecked() != on)
            m_automatic->setChecked(on);
    });

    auto* title = new QLabel(QStringLiteral("General"));
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);

    auto* hint = new QLabel(QStringLiteral(
        "Update checks only read the update feed set in the preferences and tell you about a new version; "
        "nothing is downloaded or installed."));
    hint->setWordWrap(true);
    QPalette muted = hint->palette();
    muted.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    hint->setPalette(muted);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(12);
    form->addRow(QStringLiteral("Appearance:"), m_appearance);
    form->addRow(QStringLiteral("App icon:"), m_icon);
    form->addRow(QString(), m_automatic);
    form->addRow(QString(), hint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 22);
    layout->setSpacing(18);
    layout->addWidget(title);
    layout->addLayout(form);
    layout->addStretch();
}

SettingsView::SettingsView(AppearanceController& appearance, IconController& icons, Updater& updater, QWidget* parent)
    : QWidget(parent), m_general(new GeneralPane(appearance, icons, updater))
{
    auto* sections = new QListWidget;
    sections->setFixedWidth(180);
    sections->setFrameShape(QFrame::NoFrame);
    sections->setContentsMargins(8, 8, 8, 8);
    sections->setAutoFillBackground(true);
    sections->setBackgroundRole(QPalette::AlternateBase);
    sections->viewport()->setAutoFillBackground(false);
    sections->setIconSize(QSize(16, 16));
    auto* general = new QListWidgetItem(symbolIcon(QStringLiteral("gearshape"), palette().color(QPalette::WindowText)),
                                        QStringLiteral("General"));
    general->setSizeHint(QSize(0, 30));
    sections->addItem(general);
    sections->setCurrentRow(0);

    auto* panes = new QStackedWidget;
    panes->addWidget(m_general);
    connect(sections, &QListWidget::currentRowChanged, panes, &QStackedWidget::setCurrentIndex);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sections);
    layout->addWidget(panes, 1);
}
