#include "ui/editorscreen/editorheaderbar.h"

#include "model/workflow.h"
#include "ui/common/brandlogo.h"
#include "ui/common/elidinglineedit.h"
#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/plaintooltip.h"
#include "ui/editorscreen/editoroverlays.h"
#include "ui/editorscreen/editorpresenter.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

EditorHeaderBar::EditorHeaderBar(EditorPresenter& presenter, OptionalService<IconController> icons, QWidget* parent)
    : QWidget(parent), m_presenter(presenter)
{
    m_back = new QToolButton;
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setAutoRaise(true);
    connect(m_back, &QToolButton::clicked, &m_presenter, &EditorPresenter::goBack);

    auto* title = new QWidget;
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(12, 0, 12, 0);
    titleRow->setSpacing(6);
    if (icons)
        titleRow->addWidget(new BrandLogo(*icons, 18));
    // A name too long for the header shows cut with "…" (whole in its
    // tooltip) until it is edited.
    m_name = new ElidingLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Flow Name"));
    m_name->setFrame(false);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setAttribute(Qt::WA_MacShowFocusRect, false);
    QFont headline = m_name->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPixelSize(14);
    m_name->setFont(headline);
    // A transparent field over the header. A style sheet would do it too, but
    // would keep the field's text colour out of an appearance switch.
    QPalette clear;
    clear.setColor(QPalette::Base, Qt::transparent);
    m_name->setPalette(clear);
    connect(m_name, &QLineEdit::textEdited, &m_presenter, &EditorPresenter::editName);
    connect(m_name, &QLineEdit::textChanged, this, &EditorHeaderBar::fitName);
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        // The field shows the name the flow took: a name of nothing but
        // control characters left the one it had.
        const QString name = m_presenter.workflow().name();
        if (m_name->text() != name)
            m_name->setText(name);
        // Left scrolled to its end, a long name would show without its start.
        m_name->setCursorPosition(0);
    });
    titleRow->addWidget(m_name);

    auto* arm = new QWidget;
    arm->setToolTip(QStringLiteral("Arms triggers for this flow (turns All Triggers back on if paused)"));
    auto* armRow = new QHBoxLayout(arm);
    armRow->setContentsMargins(12, 0, 12, 0);
    armRow->setSpacing(6);
    m_warning = new QLabel;
    m_warning->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), OverlayColors::red, 9, 2.0));
    m_warning->setAccessibleName(QStringLiteral("Armed with destructive actions"));
    armRow->addWidget(m_warning);
    m_triggersLabel = new QLabel(QStringLiteral("Triggers"));
    QFont small = m_triggersLabel->font();
    small.setPixelSize(11);
    small.setWeight(QFont::Medium);
    m_triggersLabel->setFont(small);
    armRow->addWidget(m_triggersLabel);
    m_switch = new ToggleSwitch;
    m_switch->setAccessibleName(QStringLiteral("Triggers"));
    // The switch shows the coordinator's answer, never its own guess.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_presenter.setArmed(on);
        refresh();
    });
    armRow->addWidget(m_switch);

    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("Share..."), this, &EditorHeaderBar::shareRequested);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Export as JSON..."), this, &EditorHeaderBar::exportRequested);
    m_menu->addAction(QStringLiteral("Import from JSON..."), this, &EditorHeaderBar::importRequested);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Settings..."), this, &EditorHeaderBar::settingsRequested);
    m_menu->addSeparator();
    m_menu->addAction(QStringLiteral("Delete Flow"), this, &EditorHeaderBar::deleteRequested);
    m_more = new QToolButton;
    m_more->setText(QStringLiteral("More"));
    m_more->setToolTip(QStringLiteral("More"));
    m_more->setMenu(m_menu);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setAutoRaise(true);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(0);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(title);
    row->addStretch(1);
    row->addWidget(arm);
    row->addSpacing(4);
    row->addWidget(m_more);

    connect(&m_presenter, &EditorPresenter::headerChanged, this, &EditorHeaderBar::refresh);
    applyIcons();
    refresh();
}

void EditorHeaderBar::applyIcons()
{
    // Drawn in the text's colour, so drawn again when the appearance changes.
    const QColor text = palette().color(QPalette::WindowText);
    m_back->setIcon(symbolIcon(QStringLiteral("chevron.left"), text));
    m_more->setIcon(symbolIcon(QStringLiteral("ellipsis.circle"), text));
    const QList<QAction*> actions = m_menu->actions();
    const QStringList symbols{QStringLiteral("square.and.arrow.up"), QString(), QStringLiteral("arrow.up.doc"),
                              QStringLiteral("arrow.down.doc"), QString(), QStringLiteral("gearshape"), QString(),
                              QStringLiteral("trash")};
    for (qsizetype i = 0; i < actions.size() && i < symbols.size(); ++i) {
        if (!symbols[i].isEmpty())
            actions[i]->setIcon(symbolIcon(symbols[i], symbols[i] == QLatin1String("trash") ? OverlayColors::red : text));
    }
}

void EditorHeaderBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applying) {
        m_applying = true;
        applyIcons();
        refresh();
        m_applying = false;
    }
}

void EditorHeaderBar::fitName()
{
    // As wide as the name within the bounds: the field's own size would
    // keep it at the narrow end and cut a name that the header has room for.
    const QString shown = m_name->text().isEmpty() ? m_name->placeholderText() : m_name->text();
    const int wanted = QFontMetrics(m_name->font()).horizontalAdvance(shown) + kNameFieldPadding;
    m_name->setFixedWidth(std::clamp(wanted, kNameFieldMinWidth, kNameFieldMaxWidth));
}

void EditorHeaderBar::refresh()
{
    // The texts name a flow: its "&" is no mnemonic and its markup no markup.
    m_back->setText(plainMenuText(m_presenter.backLabel()));
    m_back->setToolTip(plainToolTip(m_presenter.backToolTip()));
    m_back->setAccessibleName(m_presenter.backToolTip());
    // Only a change from elsewhere reaches the field: typing keeps its cursor.
    const QString name = m_presenter.workflow().name();
    if (m_name->text() != name) {
        m_name->setText(name);
        if (!m_name->hasFocus())
            m_name->setCursorPosition(0);
    }
    fitName();

    const bool armed = m_presenter.isArmed();
    m_warning->setVisible(m_presenter.showsDestructiveWarning());
    m_warning->setToolTip(m_presenter.destructiveArmingHelp());
    // Only the text colour is the label's own; the rest follows the header.
    QPalette palette;
    palette.setColor(QPalette::WindowText,
                     armed ? this->palette().color(QPalette::WindowText) : OverlayColors::secondary(*this));
    m_triggersLabel->setPalette(palette);
    m_switch->setChecked(armed);
    m_switch->setEnabled(m_presenter.armSwitchEnabled());
    m_switch->setToolTip(m_presenter.armSwitchToolTip());
}
