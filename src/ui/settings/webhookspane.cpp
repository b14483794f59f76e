#include "ui/settings/webhookspane.h"

#include "triggers/webhooktrigger.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"
#include "ui/settings/settingswidgets.h"
#include "ui/settings/webhookspresenter.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

WebhooksPane::WebhooksPane(WebhooksPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter), m_hero(new SettingsHero), m_switch(new ToggleSwitch),
      m_port(new QLineEdit), m_portNote(captionLabel(QStringLiteral("Enter a port from 1 to 65535."))),
      m_binding(new QComboBox), m_eligibility(new QLabel), m_warning(new WarningBanner),
      m_warningPaths(captionLabel(QString())), m_serverGroup(new SettingsGroup(QStringLiteral("Webhook Server")))
{
    m_hero->setHeader(QStringLiteral("Webhooks"));

    auto* first = new SettingsGroup;
    first->addRow(QStringLiteral("Enable webhook server"), m_switch);
    first->setFooter(QStringLiteral("When off, webhook trigger nodes will not register or accept incoming requests."));

    m_port->setFixedWidth(120);
    m_port->setAlignment(Qt::AlignRight);
    m_portNote->hide();
    auto* portBox = new QWidget;
    auto* portColumn = new QVBoxLayout(portBox);
    portColumn->setContentsMargins(0, 0, 0, 0);
    portColumn->setSpacing(2);
    portColumn->addWidget(m_port, 0, Qt::AlignRight);
    portColumn->addWidget(m_portNote, 0, Qt::AlignRight);
    m_serverGroup->addRow(QStringLiteral("Port"), portBox);

    m_binding->addItem(QStringLiteral("This Computer Only"), WebhookTrigger::loopbackBinding);
    m_binding->addItem(QStringLiteral("Local Network"), QStringLiteral("lan"));
    m_binding->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_serverGroup->addRow(QStringLiteral("Accept From"), m_binding);
    m_eligibility->setTextFormat(Qt::PlainText);
    m_eligibilityRow = m_serverGroup->addRow(QStringLiteral("LAN-Eligible Triggers"), m_eligibility);
    m_serverGroup->addWidget(captionLabel(QStringLiteral("Changes take effect the next time a webhook trigger starts.")));

    auto* warningTitle = new QLabel(QStringLiteral("Some webhook nodes are missing required auth and won't run on LAN"));
    warningTitle->setTextFormat(Qt::PlainText);
    warningTitle->setWordWrap(true);
    QFont medium = warningTitle->font();
    medium.setWeight(QFont::Medium);
    warningTitle->setFont(medium);
    auto* banner = static_cast<WarningBanner*>(m_warning);
    banner->lines()->addWidget(warningTitle);
    banner->lines()->addWidget(m_warningPaths);
    banner->lines()->addWidget(captionLabel(QStringLiteral(
        "LAN binding requires `Require Auth Token` and a secret of at least 16 characters on each webhook node.")));

    auto* page = new SettingsPage;
    page->add(m_hero);
    page->add(m_warning);
    page->add(first);
    page->add(m_serverGroup);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    connect(m_switch, &QAbstractButton::toggled, &presenter, &WebhooksPresenter::setEnabled);
    connect(m_port, &QLineEdit::textEdited, &presenter, &WebhooksPresenter::typePort);
    connect(m_port, &QLineEdit::editingFinished, this, [this] {
        // A usable port is shown as triggers will read it.
        if (WebhooksPresenter::parsePort(m_port->text()))
            m_port->setText(m_presenter.configuredPortText());
    });
    connect(m_binding, &QComboBox::activated, this,
            [this](int index) { m_presenter.setBinding(m_binding->itemData(index).toString()); });
    connect(&presenter, &WebhooksPresenter::portNoteChanged, m_portNote, &QWidget::setVisible);
    connect(&presenter, &WebhooksPresenter::serverChanged, this, &WebhooksPane::refreshLook);
    connect(&presenter, &WebhooksPresenter::eligibilityChanged, this, &WebhooksPane::refreshLook);
    refreshLook();
}

WebhookServer::LANEligibility WebhooksPane::eligibility() const
{
    return m_presenter.eligibility();
}

void WebhooksPane::refreshLook()
{
    const bool enabled = m_presenter.isEnabled();
    const QString binding = m_presenter.binding();
    const WebhooksPresenter::Header look = m_presenter.currentHeader();
    m_hero->setTitle(look.title);
    m_hero->setTrailing(look.trailing);
    m_hero->setSubtitle(look.subtitle);
    m_hero->setAccent(look.active ? SettingsAccent::webhooks() : SettingsAccent::inactive());

    if (m_switch->isChecked() != enabled)
        m_switch->setChecked(enabled);
    m_serverGroup->setEnabled(enabled);
    if (!m_port->hasFocus())
        m_port->setText(m_presenter.portText());
    const int index = m_binding->findData(binding);
    m_binding->setCurrentIndex(index);  // -1 leaves a value we do not know unchosen

    const bool lanChosen = m_presenter.isLANChosen();
    const WebhookServer::LANEligibility last = m_presenter.eligibility();
    m_eligibilityRow->setVisible(lanChosen);
    m_eligibility->setText(WebhooksPresenter::eligibilityText(last));
    const bool short_ = last.eligible != last.total;
    setTextColor(m_eligibility, short_ ? QColor(255, 149, 0) : secondaryTextColor(palette()));
    m_warningPaths->setText(WebhooksPresenter::ineligiblePathsSummary(last.ineligiblePaths));
    m_warning->setVisible(lanChosen && last.total > 0 && last.eligible < last.total);
}

void WebhooksPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_presenter.appear();
}

void WebhooksPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_presenter.disappear();
}
