#include "ui/sidebar/workflowsidebarview.h"

#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "platform/wallclock.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/approuter.h"
#include "ui/common/coachanchor.h"
#include "ui/common/collapsebox.h"
#include "ui/common/focusring.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/layouthold.h"
#include "ui/sidebar/sidebaridentitycluster.h"
#include "ui/sidebar/sidebarrows.h"
#include "ui/sidebar/sidebarstyle.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <utility>

using namespace SidebarStyle;

namespace {

struct LibraryFilterItem {
    LibraryLists::LibraryFilter filter;
    const char* icon;
    const char* title;
};

constexpr LibraryFilterItem libraryFilterItems[] = {
    {LibraryLists::LibraryFilter::All, "square.grid.2x2", "All flows"},
    {LibraryLists::LibraryFilter::Active, "play.circle", "Active"},
    {LibraryLists::LibraryFilter::Drafts, "doc.text", "Drafts"},
    {LibraryLists::LibraryFilter::NeedsAttention, "exclamationmark.triangle", "Needs attention"},
    {LibraryLists::LibraryFilter::ExposedToAgents, "sparkles", "Exposed to AI"},
};

int countFor(const LibraryLists::FilterCounts& counts, LibraryLists::LibraryFilter filter)
{
    switch (filter) {
    case LibraryLists::LibraryFilter::All: return counts.all;
    case LibraryLists::LibraryFilter::Active: return counts.active;
    case LibraryLists::LibraryFilter::Drafts: return counts.drafts;
    case LibraryLists::LibraryFilter::NeedsAttention: return counts.needsAttention;
    case LibraryLists::LibraryFilter::ExposedToAgents: return counts.exposedToAgents;
    }
    return 0;
}

// The 24-point square with a plus that makes a new flow.
class NewFlowButton final : public QAbstractButton {
public:
    explicit NewFlowButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        markOwnFocusRing(*this);
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setToolTip(QStringLiteral("New Flow"));
        setAccessibleName(QStringLiteral("New Flow"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(path, withOpacityScaled(primary(palette()), isDown() ? 0.12 : 0.06));
        drawSymbol(painter, QStringLiteral("plus"), secondary(palette()), QRectF(rect()), 13);
        paintFocusRingIfFocused(painter, *this, 6);
    }
};

// A row that goes is taken out of its list at once and freed on the next
// turn: a refresh may run inside an event Qt is still delivering to the row
// or its panel (the pointer leaving the list while runs arrive), and Qt
// reads the widgets it sent that event to once their handlers return.
void releaseRow(QBoxLayout* rows, QWidget* row)
{
    rows->removeWidget(row);
    row->hide();
    row->deleteLater();
}

QVBoxLayout* rowsLayout(QWidget* owner, int spacing, int top)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(10, top, 10, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

WorkflowSidebarView::WorkflowSidebarView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_deps(dependencies),
      m_identity(new SidebarIdentityCluster(24, *dependencies.runs, *dependencies.updates, dependencies.clock)),
      m_newFlow(new NewFlowButton), m_scroll(new QScrollArea),
      m_runningHeader(new SidebarSectionHeader(QStringLiteral("Running Now"))), m_triggerSection(new QWidget),
      m_recentPanel(new QWidget), m_runningHold(new LayoutHold(dependencies.clock, this))
{
    // Top bar: identity, room, New Flow.
    auto* topBar = new QHBoxLayout;
    topBar->setContentsMargins(16, 10, 16, 21);
    topBar->setSpacing(12);
    topBar->addWidget(m_identity, 1);
    topBar->addWidget(m_newFlow, 0, Qt::AlignVCenter);
    connect(m_newFlow, &QAbstractButton::clicked, this, &WorkflowSidebarView::createWorkflow);
    // The tour's first step points at it.
    setCoachAnchor(m_newFlow, CoachAnchorID::NewFlowButton);

    // Running Now, sliding in and out as a whole, with the gap under it: the
    // rest of the list moves with the section's height, never by a gap that
    // stands while the section is shut.
    auto* running = new QWidget;
    auto* runningColumn = new QVBoxLayout(running);
    runningColumn->setContentsMargins(0, 0, 0, kSectionGap);
    runningColumn->setSpacing(0);
    runningColumn->addWidget(m_runningHeader);
    auto* runningRows = new QWidget;
    m_runningRows = rowsLayout(runningRows, 4, 8);
    runningColumn->addWidget(runningRows);
    m_runningSection = new CollapseBox(running, m_deps.clock);
    m_runningSection->setRevealed(false);

    // Library: the five status filters.
    auto* library = new QWidget;
    auto* libraryColumn = new QVBoxLayout(library);
    libraryColumn->setContentsMargins(0, 0, 0, 0);
    libraryColumn->setSpacing(0);
    libraryColumn->addWidget(new SidebarSectionHeader(QStringLiteral("Library")));
    auto* libraryRowsWidget = new QWidget;
    QVBoxLayout* libraryRows = rowsLayout(libraryRowsWidget, 2, 6);
    for (const LibraryFilterItem& item : libraryFilterItems) {
        auto* row = new SidebarFilterRow(QString::fromLatin1(item.icon), QString::fromLatin1(item.title), 0);
        const LibraryLists::LibraryFilter filter = item.filter;
        // Choosing the selected filter keeps it: only "All flows" clears.
        connect(row, &QAbstractButton::clicked, this, [this, filter] { m_deps.homeVM->lists().setLibraryFilter(filter); });
        libraryRows->addWidget(row);
        m_libraryRows.append(row);
    }
    libraryColumn->addWidget(libraryRowsWidget);

    // By Trigger: the groups that hold flows.
    auto* triggerColumn = new QVBoxLayout(m_triggerSection);
    triggerColumn->setContentsMargins(0, kSectionGap, 0, 0);
    triggerColumn->setSpacing(0);
    triggerColumn->addWidget(new SidebarSectionHeader(QStringLiteral("By Trigger")));
    auto* triggerRows = new QWidget;
    m_triggerRowsLayout = rowsLayout(triggerRows, 2, 6);
    triggerColumn->addWidget(triggerRows);

    auto* content = new QWidget;
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 7, 0, 12);
    contentColumn->setSpacing(0);  // the gaps belong to the sections that may go
    contentColumn->addWidget(m_runningSection);
    contentColumn->addWidget(library);
    contentColumn->addWidget(m_triggerSection);
    contentColumn->addStretch(1);
    setScrollingContent(m_scroll, content);

    // Recent runs, pinned under the list.
    auto* recentColumn = new QVBoxLayout(m_recentPanel);
    recentColumn->setContentsMargins(0, 0, 0, 0);
    recentColumn->setSpacing(0);
    recentColumn->addWidget(divider());
    recentColumn->addSpacing(8);
    recentColumn->addWidget(new SidebarSectionHeader(QStringLiteral("Recent Runs")));
    auto* recentRows = new QWidget;
    m_recentRowsLayout = rowsLayout(recentRows, 2, 6);
    m_recentRowsLayout->setContentsMargins(10, 6, 10, 10);
    recentColumn->addWidget(recentRows);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(topBar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_recentPanel);

    HomeViewModel& model = *m_deps.homeVM;
    m_recentPanel->installEventFilter(this);
    connect(&model, &HomeViewModel::runningNowChanged, this, &WorkflowSidebarView::refreshRunning);
    connect(m_runningHold, &LayoutHold::holdingChanged, this, [this](bool holding) {
        if (!holding && std::exchange(m_runningWaiting, false))
            refreshRunning();
    });
    connect(&model, &HomeViewModel::workflowsChanged, this, [this] {
        // Flows that left the library leave at once; what runs changed still
        // waits for the hold.
        showRunning(m_runningHold->isHolding() ? m_runningShown : m_deps.homeVM->runningNowIDs());
        refreshCounts();
        refreshRecent();
    });
    connect(&model, &HomeViewModel::flowsEdited, this, [this] {
        refreshCounts();
        refreshRecent();
    });
    connect(&model, &HomeViewModel::failureCountsChanged, this, &WorkflowSidebarView::refreshCounts);
    connect(&model.lists(), &LibraryLists::libraryFilterChanged, this, &WorkflowSidebarView::refreshSelection);
    connect(&model.lists(), &LibraryLists::triggerFilterChanged, this, &WorkflowSidebarView::refreshSelection);
    connect(&model, &HomeViewModel::recentActivityChanged, this, &WorkflowSidebarView::refreshRecent);

    showRunning(model.runningNowIDs());
    refreshCounts();
    refreshSelection();
    refreshRecent();
    scheduleRecentTick();
}

WorkflowSidebarView::~WorkflowSidebarView()
{
    // What the pointer held lands now, told to the other lists only.
    disconnect(m_deps.homeVM.get(), nullptr, this, nullptr);
    disconnect(m_runningHold, nullptr, this, nullptr);
    m_deps.clock.scheduler->cancel(m_recentTick);
}

void WorkflowSidebarView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_runningHold->watchWindow(window()->windowHandle());
    // At launch and on every return from the editor. The library screen
    // beside it loads as it shows too: one load in flight serves both.
    if (!event->spontaneous())
        QMetaObject::invokeMethod(this, [this] {
            if (!m_deps.homeVM->isLoading())
                m_deps.homeVM->load();
        }, Qt::QueuedConnection);
}

void WorkflowSidebarView::hideEvent(QHideEvent* event)
{
    // Hidden with the pointer on it (a row opened a flow): what waited lands
    // while the list is away.
    m_runningHold->watchWindow(nullptr);
    m_runningHold->forget();
    QWidget::hideEvent(event);
}

bool WorkflowSidebarView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_recentPanel) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Enter) {
            m_recentHovered = true;
        } else if ((type == QEvent::Leave || type == QEvent::Hide) && m_recentHovered) {
            m_recentHovered = false;
            if (std::exchange(m_recentWaiting, false))
                refreshRecent();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool WorkflowSidebarView::motionAllowed() const
{
    return !m_deps.motion->reduceMotion();
}

void WorkflowSidebarView::createWorkflow()
{
    if (Workflow* flow = m_deps.homeVM->createWorkflow())
        m_deps.router->open(flow);
}

void WorkflowSidebarView::refreshRunning()
{
    if (m_runningHold->isHolding()) {
        m_runningWaiting = true;
        return;
    }
    showRunning(m_deps.homeVM->runningNowIDs());
}

void WorkflowSidebarView::showRunning(const QSet<QUuid>& runningIDs)
{
    // The library's "Running now": a flow stays a few seconds after its last
    // run, so a stream of short runs does not slide the section in and out.
    m_runningShown = runningIDs;
    QList<Workflow*> running;
    if (!runningIDs.isEmpty()) {
        for (Workflow* flow : m_deps.homeVM->workflows()) {
            if (runningIDs.contains(flow->id()))
                running.append(flow);
        }
    }
    const bool motion = motionAllowed();
    const bool sectionShown = m_runningSection->isRevealed();
    const bool showSection = !running.isEmpty();

    QSet<QUuid> wanted;
    CollapseBox* previous = nullptr;
    for (Workflow* flow : running) {
        wanted.insert(flow->id());
        CollapseBox* box = m_running.value(flow->id());
        if (!box) {
            auto* row = new RunningFlowRow(*flow, *m_deps.runs, *m_deps.motion, m_deps.clock);
            connect(row, &QAbstractButton::clicked, this, [this, id = flow->id()] {
                if (Workflow* target = m_deps.homeVM->workflow(id))
                    m_deps.router->open(target);
            });
            box = new CollapseBox(row, m_deps.clock);
            m_running.insert(flow->id(), box);
            m_runningRows->insertWidget(previous ? m_runningRows->indexOf(previous) + 1 : 0, box);
            // A row that comes with its section arrives with it; one that
            // joins a shown section slides in on its own.
            if (sectionShown && isVisible()) {
                box->setRevealed(false);
                box->reveal(true, kRunningAnimationSeconds, motion, true);
            } else {
                box->setRevealed(true);
            }
        } else if (!box->isRevealed()) {
            box->reveal(true, kRunningAnimationSeconds, motion && sectionShown, true);
        }
        previous = box;
    }
    for (auto it = m_running.begin(); it != m_running.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        CollapseBox* box = it.value();
        // A flow that left the library is freed on the next turn: its row
        // leaves at once rather than sliding out, its dots (which read the
        // flow) go with it, and the row itself is freed on the next turn
        // (this may run inside the leave that lands the hold).
        const bool flowGone = m_deps.homeVM->workflow(it.key()) == nullptr;
        it = m_running.erase(it);
        if (flowGone) {
            if (auto* row = box->findChild<RunningFlowRow*>())
                row->dropFlow();
            releaseRow(m_runningRows, box);
        } else if (showSection && isVisible())
            box->reveal(false, kRunningAnimationSeconds, motion, true, [box] { box->deleteLater(); });
        else
            releaseRow(m_runningRows, box);  // it leaves with its section
    }
    m_runningHeader->setCount(int(running.size()), runningBlue());
    if (showSection != sectionShown) {
        if (isVisible())
            m_runningSection->reveal(showSection, kRunningAnimationSeconds, motion, true);
        else
            m_runningSection->setRevealed(showSection);
    }
}

void WorkflowSidebarView::refreshCounts()
{
    // Each count is computed once per update, whatever the number of rows.
    const LibraryLists::FilterCounts counts = m_deps.homeVM->lists().filterCounts();
    for (qsizetype i = 0; i < m_libraryRows.size(); ++i) {
        const LibraryFilterItem& item = libraryFilterItems[i];
        m_libraryRows[i]->setData(QString::fromLatin1(item.icon), QString::fromLatin1(item.title),
                                  countFor(counts, item.filter));
    }

    const QHash<QString, int> groups = m_deps.homeVM->lists().triggerGroupCounts();
    QStringList shown;
    for (const QString& key : TriggerDisplay::allGroupKeys()) {
        if (groups.value(key) > 0)
            shown.append(key);
    }
    for (auto it = m_triggerRows.begin(); it != m_triggerRows.end();) {
        if (shown.contains(it.key())) {
            ++it;
        } else {
            releaseRow(m_triggerRowsLayout, it.value());
            it = m_triggerRows.erase(it);
        }
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QString& key = shown[i];
        SidebarFilterRow* row = m_triggerRows.value(key);
        if (!row) {
            row = new SidebarFilterRow(TriggerDisplay::groupSymbolForKey(key), TriggerDisplay::groupTitleForKey(key), groups.value(key));
            connect(row, &QAbstractButton::clicked, this, [this, key] {
                const std::optional<QString> current = m_deps.homeVM->lists().triggerFilter();
                m_deps.homeVM->lists().setTriggerFilter(current == key ? std::nullopt : std::optional<QString>(key));
            });
            m_triggerRows.insert(key, row);
            row->setSelected(m_deps.homeVM->lists().triggerFilter() == key);
        } else {
            row->setData(TriggerDisplay::groupSymbolForKey(key), TriggerDisplay::groupTitleForKey(key), groups.value(key));
        }
        if (m_triggerRowsLayout->indexOf(row) != i)
            m_triggerRowsLayout->insertWidget(int(i), row);
    }
    m_triggerSection->setVisible(!shown.isEmpty());
}

void WorkflowSidebarView::refreshSelection()
{
    const LibraryLists::LibraryFilter filter = m_deps.homeVM->lists().libraryFilter();
    for (qsizetype i = 0; i < m_libraryRows.size(); ++i)
        m_libraryRows[i]->setSelected(libraryFilterItems[i].filter == filter);
    const std::optional<QString> group = m_deps.homeVM->lists().triggerFilter();
    for (auto it = m_triggerRows.cbegin(); it != m_triggerRows.cend(); ++it)
        it.value()->setSelected(group == it.key());
}

void WorkflowSidebarView::refreshRecent()
{
    if (m_recentHovered) {
        m_recentWaiting = true;
        return;
    }
    const QList<ExecutionRunSummary>& activity = m_deps.homeVM->recentActivity();
    const qsizetype shown = std::min<qsizetype>(kRecentRowLimit, activity.size());
    const QDateTime now = m_deps.wallClock->now();
    QList<QUuid> order;
    for (qsizetype i = 0; i < shown; ++i) {
        const ExecutionRunSummary& summary = activity[i];
        Workflow* flow = m_deps.homeVM->workflow(summary.workflowID);
        const RecentRunDisplay display(summary, flow ? std::optional<QString>(flow->name()) : std::nullopt);
        RecentRunRowView* row = m_recentRows.value(display.id);
        if (!row) {
            row = new RecentRunRowView(display, now, !flow);
            connect(row, &QAbstractButton::clicked, this, [this, row] {
                if (Workflow* target = m_deps.homeVM->workflow(row->row().workflowID))
                    m_deps.router->open(target, row->row().id);
            });
            m_recentRows.insert(display.id, row);
        } else {
            row->setData(display, now, !flow);
        }
        order.append(display.id);
    }
    for (auto it = m_recentRows.begin(); it != m_recentRows.end();) {
        if (order.contains(it.key())) {
            ++it;
        } else {
            releaseRow(m_recentRowsLayout, it.value());
            it = m_recentRows.erase(it);
        }
    }
    if (order != m_recentOrder) {
        for (qsizetype i = 0; i < order.size(); ++i)
            m_recentRowsLayout->insertWidget(int(i), m_recentRows.value(order[i]));
        m_recentOrder = order;
    }
    m_recentPanel->setVisible(!order.isEmpty());
}

void WorkflowSidebarView::scheduleRecentTick()
{
    m_deps.clock.scheduler->schedule(m_recentTick, kRecentRefreshSeconds, [this] {
        refreshRecent();
        scheduleRecentTick();
    });
}

bool WorkflowSidebarView::isRunningSectionShown() const
{
    return m_runningSection->isRevealed();
}

QList<RunningFlowRow*> WorkflowSidebarView::runningRows() const
{
    QList<RunningFlowRow*> rows;
    for (int i = 0; i < m_runningRows->count(); ++i) {
        auto* box = qobject_cast<CollapseBox*>(m_runningRows->itemAt(i)->widget());
        if (box && box->isRevealed())
            rows.append(static_cast<RunningFlowRow*>(box->content()));
    }
    return rows;
}

QList<SidebarFilterRow*> WorkflowSidebarView::triggerRows() const
{
    QList<SidebarFilterRow*> rows;
    for (int i = 0; i < m_triggerRowsLayout->count(); ++i) {
        if (auto* row = qobject_cast<SidebarFilterRow*>(m_triggerRowsLayout->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

QStringList WorkflowSidebarView::triggerRowKeys() const
{
    QStringList keys;
    for (SidebarFilterRow* row : triggerRows())
        keys.append(m_triggerRows.key(row));
    return keys;
}

bool WorkflowSidebarView::isTriggerSectionShown() const
{
    return !m_triggerSection->isHidden();
}

bool WorkflowSidebarView::isRecentPanelShown() const
{
    return !m_recentPanel->isHidden();
}

QList<RecentRunRowView*> WorkflowSidebarView::recentRows() const
{
    QList<RecentRunRowView*> rows;
    for (const QUuid& id : m_recentOrder)
        rows.append(m_recentRows.value(id));
    return rows;
}

QStringList WorkflowSidebarView::visibleSections() const
{
    QStringList sections;
    if (isRunningSectionShown())
        sections << QStringLiteral("Running Now");
    sections << QStringLiteral("Library");
    if (isTriggerSectionShown())
        sections << QStringLiteral("By Trigger");
    if (isRecentPanelShown())
        sections << QStringLiteral("Recent Runs");
    return sections;
}
