#include "ui/sidebar/flowswitcherview.h"

#include "model/workflow.h"
#include "ui/common/approuter.h"
#include "ui/common/focusring.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/widgetrelease.h"
#include "ui/library/homeviewmodel.h"
#include "ui/sidebar/sidebarstyle.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetricsF>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScreen>
#include <QVBoxLayout>

using namespace SidebarStyle;

namespace {

// A pointing-hand button of the switcher, reached by Tab, as wide as its
// column, that shows a flow's name.
class SwitcherButton : public QAbstractButton {
public:
    explicit SwitcherButton(QWidget* parent) : QAbstractButton(parent)
    {
        markOwnFocusRing(*this);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // A flow's name: drawn as it stands, and its "&" makes no Alt shortcut.
    void setTitle(const QString& title)
    {
        m_title = title;
        setText(plainMenuText(title));
        setAccessibleName(title);
        update();
    }

protected:
    QString m_title;
};

// The pill: the wind symbol, the open flow's name and a chevron, on a
// capsule outline.
class SwitcherPill final : public SwitcherButton {
public:
    explicit SwitcherPill(QWidget* parent = nullptr) : SwitcherButton(parent) { }
    QSize sizeHint() const override { return {180, 6 + 16 + 6}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath capsule;
        capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
        painter.setPen(QPen(withOpacityScaled(primary(palette()), 0.1), 1));
        painter.drawPath(capsule);

        const QRectF content = QRectF(rect()).adjusted(10, 6, -10, -6);
        drawSymbol(painter, QStringLiteral("wind"), runningBlue(), QRectF(content.left(), content.top(), 12, content.height()), 12);
        const QRectF chevron(content.right() - 10, content.top(), 10, content.height());
        drawSymbol(painter, QStringLiteral("chevron.down"), tertiary(palette()), chevron, 10);
        painter.setFont(sized(font(), 12, QFont::Medium));
        painter.setPen(primary(palette()));
        drawElided(painter, m_title, QRectF(content.left() + 18, content.top(), chevron.left() - content.left() - 18 - 4, content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter);
        paintFocusRingIfFocused(painter, *this, height() / 2.0);
    }
};

// A row of the popup: a symbol and a title, and a check mark on the open
// flow's row.
class SwitcherRow final : public SwitcherButton {
public:
    SwitcherRow(const QString& symbol, const QColor& symbolColor, const QString& title, bool spacer,
                QWidget* parent = nullptr)
        : SwitcherButton(parent), m_symbol(symbol), m_symbolColor(symbolColor), m_spacer(spacer)
    {
        setTitle(title);
    }
    void setChecked(bool checked)
    {
        if (checked == m_check)
            return;
        m_check = checked;
        update();
    }
    bool hasCheckMark() const { return m_check; }
    QSize sizeHint() const override { return {FlowSwitcherView::kPopoverWidth, 6 + 16 + 6}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF content = QRectF(rect()).adjusted(10, 6, -10, -6);
        drawSymbol(painter, m_symbol, m_symbolColor.isValid() ? m_symbolColor : primary(palette()),
                   QRectF(content.left(), content.top(), 12, content.height()), 12);
        double right = content.right();
        if (m_check) {
            drawSymbol(painter, QStringLiteral("checkmark"), runningBlue(),
                       QRectF(content.right() - 11, content.top(), 11, content.height()), 11);
            right -= 11 + 8;
        }
        painter.setFont(sized(font(), 12));
        painter.setPen(primary(palette()));
        const double left = content.left() + 12 + 8;
        drawElided(painter, m_title, QRectF(left, content.top(), std::max(0.0, right - left), content.height()),
                   Qt::AlignLeft | Qt::AlignVCenter);
        paintFocusRingIfFocused(painter, *this, 6);
    }

private:
    QString m_symbol;
    QColor m_symbolColor;
    bool m_spacer;
    bool m_check = false;
};

}  // namespace

FlowSwitcherView::FlowSwitcherView(AppRouter& router, HomeViewModel& homeVM, const QString& currentName,
                                   QWidget* parent)
    : QWidget(parent), m_router(router), m_homeVM(homeVM), m_button(new SwitcherPill)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    layout->addWidget(m_button);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCurrentName(currentName);
    connect(m_button, &QAbstractButton::clicked, this, [this] { setShowPopover(!m_showPopover); });
    connect(&m_homeVM, &HomeViewModel::workflowsChanged, this, [this] {
        if (m_popover)
            fillRows();
    });
    connect(&m_router, &AppRouter::selectedWorkflowChanged, this, [this] {
        if (m_popover)
            fillRows();
    });
}

FlowSwitcherView::~FlowSwitcherView()
{
    // Unhooked first: the popup hides as it is destroyed, and the filter must
    // not look at a half-destroyed frame.
    if (QFrame* popover = m_popover) {
        popover->removeEventFilter(this);
        delete popover;
    }
}

void FlowSwitcherView::setCurrentName(const QString& name)
{
    m_currentName = name;
    static_cast<SwitcherPill*>(m_button)->setTitle(name);
    m_button->setToolTip(QString());
}

void FlowSwitcherView::setShowPopover(bool show)
{
    if (show == m_showPopover)
        return;
    if (show)
        openPopover();
    else
        closePopover();
}

void FlowSwitcherView::openPopover()
{
    m_showPopover = true;
    auto* popover = new QFrame(this, Qt::Popup);
    // The popup follows the palette (light or dark) of the column it opens from.
    popover->setAttribute(Qt::WA_WindowPropagation);
    // A press outside closes the popup and ends there: X11 would otherwise
    // hand it on to the pill, whose click would open the popup again.
    popover->setAttribute(Qt::WA_NoMouseReplay);
    popover->setFrameShape(QFrame::StyledPanel);
    popover->setFixedWidth(kPopoverWidth);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    m_listArea = new QWidget;
    m_rows = new QVBoxLayout(m_listArea);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(2);
    m_rows->addStretch(1);
    scroll->setWidget(m_listArea);
    column->addWidget(scroll);

    column->addWidget(divider());
    m_newFlowRow = new SwitcherRow(QStringLiteral("plus"), QColor(), QStringLiteral("New Flow"), false);
    column->addWidget(m_newFlowRow);
    column->addWidget(divider());
    m_allFlowsRow = new SwitcherRow(QStringLiteral("square.grid.2x2"), QColor(), QStringLiteral("All Flows"), false);
    column->addWidget(m_allFlowsRow);
    connect(m_newFlowRow, &QAbstractButton::clicked, this, [this] {
        closePopover();
        if (Workflow* flow = m_homeVM.createWorkflow())
            m_router.open(flow);
    });
    connect(m_allFlowsRow, &QAbstractButton::clicked, this, [this] {
        closePopover();
        m_router.goHome();
    });

    m_popover = popover;
    popover->installEventFilter(this);
    fillRows();
    popover->adjustSize();
    // Below the pill, centred on it, kept inside its window (the popup is
    // wider than the pill, which sits at the window's left edge) and on its
    // screen.
    QPoint at = m_button->mapToGlobal(QPoint(m_button->width() / 2 - kPopoverWidth / 2, m_button->height() + 4));
    const QWidget* host = window();
    const int hostLeft = host->mapToGlobal(QPoint(0, 0)).x();
    at.setX(std::clamp(at.x(), hostLeft, std::max(hostLeft, hostLeft + host->width() - kPopoverWidth)));
    if (QScreen* screen = m_button->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - kPopoverWidth)));
    }
    popover->move(at);
    popover->show();
}

void FlowSwitcherView::fillRows()
{
    if (!m_popover)
        return;
    const QList<Workflow*> flows = m_homeVM.workflows();
    const Workflow* open = m_router.selectedWorkflow();
    QList<QUuid> order;
    for (Workflow* flow : flows) {
        const QUuid id = flow->id();
        auto* row = static_cast<SwitcherRow*>(m_rowButtons.value(id));
        if (!row) {
            row = new SwitcherRow(QStringLiteral("wind"), runningBlue(), flow->name(), true);
            connect(row, &QAbstractButton::clicked, this, [this, id] { activateFlow(id); });
            connect(flow, &Workflow::nameChanged, row, [row, flow] { row->setTitle(flow->name()); });
            m_rowButtons.insert(id, row);
        }
        row->setChecked(open && open->id() == id);
        order.append(id);
    }
    QList<QWidget*> going;
    for (auto it = m_rowButtons.begin(); it != m_rowButtons.end();) {
        if (order.contains(it.key())) {
            ++it;
        } else {
            going << it.value();
            it = m_rowButtons.erase(it);
        }
    }
    // A row's own click may be why; released once out of the list.
    for (QWidget* row : std::as_const(going))
        releaseWidget(row);
    for (qsizetype i = 0; i < order.size(); ++i) {
        QAbstractButton* row = m_rowButtons.value(order[i]);
        if (m_rows->indexOf(row) != i)
            m_rows->insertWidget(int(i), row);
    }
    m_rowOrder = order;
    // The list grows with its rows up to its cap, then scrolls.
    auto* scroll = static_cast<QScrollArea*>(m_listArea->parentWidget()->parentWidget());
    scroll->setFixedHeight(std::min(kListMaximumHeight, m_listArea->sizeHint().height()));
}

void FlowSwitcherView::activateFlow(const QUuid& id)
{
    closePopover();
    const Workflow* open = m_router.selectedWorkflow();
    // The open flow's row only closes the popup.
    if (open && open->id() == id)
        return;
    if (Workflow* flow = m_homeVM.workflow(id))
        m_router.open(flow);
}

void FlowSwitcherView::closePopover()
{
    m_showPopover = false;
    if (QFrame* popover = m_popover) {
        m_popover = nullptr;
        popover->removeEventFilter(this);
        popover->hide();
        popover->deleteLater();
    }
    m_rowButtons.clear();
    m_rowOrder.clear();
    m_listArea = nullptr;
    m_rows = nullptr;
    m_newFlowRow = nullptr;
    m_allFlowsRow = nullptr;
}

bool FlowSwitcherView::eventFilter(QObject* watched, QEvent* event)
{
    // Dismissed by the platform (a click outside, Escape): the state follows.
    if (watched == m_popover && event->type() == QEvent::Hide)
        closePopover();
    return QWidget::eventFilter(watched, event);
}

QList<QUuid> FlowSwitcherView::rowFlowIDs() const
{
    return m_rowOrder;
}

std::optional<QUuid> FlowSwitcherView::checkedFlowID() const
{
    for (auto it = m_rowButtons.cbegin(); it != m_rowButtons.cend(); ++it) {
        if (static_cast<SwitcherRow*>(it.value())->hasCheckMark())
            return it.key();
    }
    return std::nullopt;
}

QAbstractButton* FlowSwitcherView::rowButton(const QUuid& flowID) const
{
    return m_rowButtons.value(flowID);
}

int FlowSwitcherView::listViewportHeight() const
{
    return m_listArea ? m_listArea->parentWidget()->parentWidget()->height() : 0;
}
