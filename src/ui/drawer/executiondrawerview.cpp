#include "ui/drawer/executiondrawerview.h"

#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "ui/common/coachanchor.h"
#include "ui/common/iconmap.h"
#include "ui/common/roundedfill.h"
#include "ui/common/themecolor.h"
#include "ui/common/toggleswitch.h"
#include "ui/common/uiclock.h"
#include "ui/drawer/rundetailpane.h"
#include "ui/drawer/runlistmodel.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/runs-model/relativetime.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QColor faded(const QPalette& palette, double opacity)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(float(opacity));
    return colour;
}

// The header block: the panel colour, with separator lines above and below.
class HeaderBlock final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ThemeColor::panelBackground(palette()));
        const QColor line = ThemeColor::hairline(palette());
        painter.fillRect(QRect(0, 0, width(), 1), line);
        painter.fillRect(QRect(0, height() - 1, width(), 1), line);
    }
};

// The resize grip: a short centred bar; the whole row is the hit area.
class GripRow final : public QWidget {
public:
    explicit GripRow(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(8);
        setCursor(Qt::SplitVCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(faded(palette(), 0.2));
        painter.drawRoundedRect(QRectF((width() - 32) / 2.0, (height() - 3) / 2.0, 32, 3), 1.5, 1.5);
    }
};

// The divider between the run list and the detail pane: a 1 px line in a
// 5 px hit area.
class DividerLine final : public QWidget {
public:
    explicit DividerLine(QWidget* parent = nullptr) : QWidget(parent)
    {
        setFixedWidth(5);
        setCursor(Qt::SplitHCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(QRect(2, 0, 1, height()), faded(palette(), 0.15));
    }
};

QIcon chevronIcon(bool down, const QColor& colour)
{
    QPixmap pixmap(24, 24);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    if (down) {
        path.moveTo(3, 4.5);
        path.lineTo(6, 7.5);
        path.lineTo(9, 4.5);
    } else {
        path.moveTo(3, 7.5);
        path.lineTo(6, 4.5);
        path.lineTo(9, 7.5);
    }
    painter.drawPath(path);
    return QIcon(pixmap);
}

QFont pixelFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

}  // namespace

ExecutionDrawerView::ExecutionDrawerView(WorkflowViewModel& model, DrawerBinding binding, DrawerServices services,
                                         QWidget* parent)
    : QWidget(parent), m_model(model), m_binding(std::move(binding)), m_services(services)
{
    // --- header ---
    m_header = new HeaderBlock;
    m_grip = new GripRow;
    m_grip->installEventFilter(this);

    m_bar = new QWidget;
    m_bar->installEventFilter(this);
    m_clock = new QLabel;
    auto* title = new QLabel(QStringLiteral("Execution History"));
    title->setFont(pixelFont(font(), 13, QFont::DemiBold));

    // Capsules behind the header items.
    const auto capsuleFill = [](const QPalette& palette) { return faded(palette, 0.04); };
    auto* switchCapsule = new RoundedFill(RoundedFill::kCapsule, capsuleFill);
    auto* switchRow = new QHBoxLayout(switchCapsule);
    switchRow->setContentsMargins(10, 5, 10, 5);
    switchRow->setSpacing(4);
    m_switchLabel = new QLabel(QStringLiteral("Open on run"));
    m_switchLabel->setFont(pixelFont(font(), 11));
    m_switch = new ToggleSwitch(ToggleSwitch::Size::Mini);
    m_switch->setAccessibleName(QStringLiteral("Open on run"));
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_binding.openOnRun())
            m_binding.setOpenOnRun(on);
        refresh();
    });
    switchRow->addWidget(m_switchLabel);
    switchRow->addWidget(m_switch);

    auto* countCapsule = new RoundedFill(RoundedFill::kCapsule, capsuleFill);
    auto* countRow = new QHBoxLayout(countCapsule);
    countRow->setContentsMargins(10, 5, 10, 5);
    m_count = new QLabel;
    m_count->setFont(pixelFont(font(), 11));
    countRow->addWidget(m_count);

    m_chevron = new QToolButton;
    m_chevron->setAutoRaise(true);
    m_chevron->setFixedSize(28, 28);
    m_chevron->setIconSize(QSize(12, 12));
    m_chevron->setAccessibleName(QStringLiteral("Show or hide the run history"));
    connect(m_chevron, &QToolButton::clicked, this, &ExecutionDrawerView::toggle);

    auto* capsules = new QHBoxLayout;
    capsules->setSpacing(6);
    capsules->addWidget(switchCapsule);
    capsules->addWidget(countCapsule);
    capsules->addWidget(m_chevron);

    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(14, 0, 14, 6);
    barRow->setSpacing(10);
    barRow->addWidget(m_clock);
    barRow->addWidget(title);
    barRow->addStretch(1);
    barRow->addLayout(capsules);

    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 1, 0, 1);
    headerColumn->setSpacing(0);
    headerColumn->addWidget(m_grip);
    headerColumn->addWidget(m_bar);

    // --- content ---
    m_content = new QWidget;
    m_content->setAutoFillBackground(true);
    m_content->setBackgroundRole(QPalette::Base);

    m_runs = new RunListModel(model, this);
    m_list = new RunListView;
    m_list->setModel(m_runs);
    auto* rows = new RunListDelegate(*services.clock, m_list);
    m_list->setItemDelegate(rows);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // A bar only when the runs overflow: two rows showed its arrows beside
    // them.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    const auto choose = [this](const QModelIndex& index) {
        if (const ExecutionRun* run = m_runs->run(index.row()))
            m_model.history().selectRun(run->id);
    };
    // A click, or the arrows then Return or Space.
    connect(m_list, &QListView::clicked, this, choose);
    connect(m_list, &QListView::activated, this, choose);
    // Scrolled down, the rows on show stay: joining runs push none out.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const bool down = value > m_list->verticalScrollBar()->minimum();
        RunHistoryPager& history = m_model.history();
        history.setHoldsShownRuns(down);
        // Scrolled back to the top after a run was chosen: the drawer follows
        // the newest run again, as before the choice.
        if (!down && std::exchange(m_listScrolledDown, false) && history.isSelectionChosen()
            && !history.runs().isEmpty())
            history.setSelectedRunID(history.runs().first().id);
        m_listScrolledDown = down;
    });
    m_empty = new QLabel(QStringLiteral("No runs yet"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setForegroundRole(QPalette::PlaceholderText);
    // The last row of the list, inside its scroll area.
    m_loadMore = new QPushButton(QStringLiteral("Load more..."));
    m_loadMore->setFlat(true);
    m_loadMore->setFont(pixelFont(font(), 11));
    m_loadMore->setForegroundRole(QPalette::PlaceholderText);
    rows->setLoadMoreHeight(m_loadMore->sizeHint().height() + 16);
    m_list->setLoadMoreWidget(m_loadMore);
    connect(m_loadMore, &QPushButton::clicked, this, [this] {
        m_model.history().loadMore();
        refreshList();
    });
    connect(&model.history(), &RunHistoryPager::loadFinished, this, &ExecutionDrawerView::refreshList);

    m_listColumn = new QWidget;
    auto* listColumn = new QVBoxLayout(m_listColumn);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    listColumn->addWidget(m_empty, 1);
    listColumn->addWidget(m_list, 1);

    m_divider = new DividerLine;
    m_divider->installEventFilter(this);
    m_pane = new RunDetailPane(model, *services.toasts, *services.clipboard,
                               UiClock{services.uiNow, services.scheduler.get()},
                               *services.motion);

    auto* contentRow = new QHBoxLayout(m_content);
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    contentRow->addWidget(m_listColumn);
    contentRow->addWidget(m_divider);
    contentRow->addWidget(m_pane, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_content);

    for (auto signal : {&RunHistoryPager::runsChanged, &RunHistoryPager::totalRunCountChanged,
                        &RunHistoryPager::hasMoreRunsChanged})
        connect(&model.history(), signal, this, [this] {
            refreshCount();
            refreshList();
        });
    // The tour's card stands clear of the run history: the run step's
    // outcome shows there.
    setCoachKeptClear(this);
    refresh();
}

ExecutionDrawerView::~ExecutionDrawerView()
{
    m_services.scheduler->cancel(m_relativeTimer);
}

int ExecutionDrawerView::headerHeight() const
{
    return m_header->sizeHint().height();
}

QSize ExecutionDrawerView::sizeHint() const
{
    return QSize(600, headerHeight() + int(std::lround(contentHeight())));
}

double ExecutionDrawerView::contentHeight() const
{
    if (!m_binding.isExpanded())
        return 0;
    return std::max(0.0, std::min(m_binding.drawerHeight(), m_maxContent));
}

void ExecutionDrawerView::setMaximumContentHeight(double height)
{
    m_maxContent = height;
    refresh();
}

void ExecutionDrawerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The chevron, the clock and the header's labels are coloured from the
    // appearance.
    if (event->type() == QEvent::PaletteChange && !m_refreshingColours) {
        m_refreshingColours = true;
        refresh();
        m_refreshingColours = false;
    }
}

void ExecutionDrawerView::refresh()
{
    const bool expanded = m_binding.isExpanded();
    const int content = int(std::lround(contentHeight()));
    m_content->setFixedHeight(content);
    m_content->setVisible(content > 0);
    setFixedHeight(headerHeight() + content);
    m_listColumn->setFixedWidth(int(std::lround(m_binding.runListWidth())));
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    m_chevron->setIcon(chevronIcon(expanded, secondary));
    m_clock->setPixmap(symbolPixmap(QStringLiteral("clock"), secondary, 13, 2.0));
    const bool open = m_binding.openOnRun();
    if (m_switch->isChecked() != open) {
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(open);
    }
    // Only the text colour is each label's own; the rest follows the drawer.
    QPalette labelPalette;
    QColor labelColour = palette().color(QPalette::WindowText);
    labelColour.setAlphaF(open ? 0.6f : 0.35f);
    labelPalette.setColor(QPalette::WindowText, labelColour);
    m_switchLabel->setPalette(labelPalette);
    refreshCount();
    refreshList();
}

void ExecutionDrawerView::refreshCount()
{
    const qint64 total = m_model.history().totalRunCount();
    const qsizetype loaded = m_model.history().runs().size();
    QColor colour = palette().color(QPalette::WindowText);
    if (total >= 1) {
        m_count->setText(QStringLiteral("%1 total runs").arg(total));
        colour.setAlphaF(0.6f);
    } else if (loaded > 0) {
        m_count->setText(QStringLiteral("%1 runs").arg(loaded));
        colour.setAlphaF(0.6f);
    } else {
        m_count->setText(QStringLiteral("No runs yet"));
        colour.setAlphaF(0.35f);
    }
    QPalette p;
    p.setColor(QPalette::WindowText, colour);
    m_count->setPalette(p);
}

void ExecutionDrawerView::refreshList()
{
    const bool empty = m_model.history().runs().isEmpty();
    m_empty->setVisible(empty);
    m_list->setVisible(!empty);
    // One page at a time: a second click while a page loads would ask for the
    // same page again.
    m_loadMore->setEnabled(!m_model.history().isLoading());
    scheduleRelativeRefresh();
}

void ExecutionDrawerView::scheduleRelativeRefresh()
{
    // The rows' "5s ago" labels: every 5 s while the newest run is under a
    // minute old, then once a minute; only while the list is shown.
    const QList<ExecutionRun>& history = m_model.history().runs();
    if (history.isEmpty() || !m_content->isVisible()) {
        m_services.scheduler->cancel(m_relativeTimer);
        return;
    }
    const double age = double(history.first().startTime.msecsTo(m_services.clock->now())) / 1000.0;
    m_services.scheduler->schedule(m_relativeTimer, relativeTimeRefreshPeriod(age), [this] {
        m_list->viewport()->update();
        scheduleRelativeRefresh();
    });
}

void ExecutionDrawerView::toggle()
{
    m_binding.setExpanded(!m_binding.isExpanded());
    refresh();
}

void ExecutionDrawerView::beginGripDrag()
{
    m_dragStart = m_binding.isExpanded() ? contentHeight() : m_binding.drawerHeight();
}

void ExecutionDrawerView::dragGrip(double travel)
{
    if (!m_binding.isExpanded())
        m_binding.setExpanded(true);
    double height = std::max(kMinDrawerHeight, m_dragStart - travel);
    height = std::min(height, m_maxContent);
    m_binding.setDrawerHeight(height);
    refresh();
}

void ExecutionDrawerView::beginDividerDrag()
{
    m_dragStart = m_binding.runListWidth();
}

void ExecutionDrawerView::dragDivider(double travel)
{
    const double width = std::max(kMinRunListWidth, std::min(kMaxRunListWidth, m_dragStart + travel));
    m_binding.setRunListWidth(width);
    refresh();
}

bool ExecutionDrawerView::eventFilter(QObject* watched, QEvent* event)
{
    const bool grip = watched == m_grip;
    const bool divider = watched == m_divider;
    if (watched == m_bar && event->type() == QEvent::MouseButtonDblClick) {
        toggle();
        return true;
    }
    const QEvent::Type type = event->type();
    // Only mouse presses, moves and releases are taken as QMouseEvents: the
    // grip and divider see every other event too (paint, enter, polish).
    if ((!grip && !divider)
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            break;
        m_pressAt = grip ? mouse->globalPosition().y() : mouse->globalPosition().x();
        m_dragging = false;
        return true;
    case QEvent::MouseMove: {
        if (!m_pressAt)
            break;
        const double travel = (grip ? mouse->globalPosition().y() : mouse->globalPosition().x()) - *m_pressAt;
        // A drag is recognised after 2 px (grip) or 1 px (divider).
        if (!m_dragging) {
            if (std::abs(travel) < (grip ? 2 : 1))
                return true;
            m_dragging = true;
            grip ? beginGripDrag() : beginDividerDrag();
        }
        grip ? dragGrip(travel) : dragDivider(travel);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressAt.reset();
        m_dragging = false;
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
