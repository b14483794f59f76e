#include "ui/common/collapsebox.h"
#include "ui/sidebar/sidebaridentitycluster.h"
#include "ui/sidebar/sidebarrows.h"
#include "ui/sidebar/workflowsidebarview.h"

#include "catalog/nodetypeids.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/coachanchor.h"
#include "ui/common/fnodemark.h"
#include "ui/common/iconmap.h"
#include "ui/library/layouthold.h"
#include "ui/library/libraryenvironment.h"

#include "sidebarfixture.h"
#include "support/movedelivery.h"

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QPointer>
#include <QScrollArea>
#include <QWindow>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

struct WorkflowSidebarTest : SidebarFixture {
    std::unique_ptr<WorkflowSidebarView> makeView(bool show = true)
    {
        auto view = std::make_unique<WorkflowSidebarView>(
            WorkflowSidebarView::Dependencies{model, router, runs, updates, motion, uiClock, clock});
        view->resize(260, 700);
        if (show) {
            view->show();
            settle();
        }
        return view;
    }
    static QStringList titles(const QList<SidebarFilterRow*>& rows)
    {
        QStringList result;
        for (SidebarFilterRow* row : rows)
            result << row->title();
        return result;
    }
    static QList<int> counts(const QList<SidebarFilterRow*>& rows)
    {
        QList<int> result;
        for (SidebarFilterRow* row : rows)
            result << row->count();
        return result;
    }
};

TEST_F(WorkflowSidebarTest, RunningNowListsRunningLibraryFlowsInPlace)
{
    const WorkflowSnapshot report = stored("Report", NodeTypeID::triggerSchedule, true);
    const WorkflowSnapshot draft = stored("Draft");
    load();
    auto view = makeView();
    EXPECT_EQ(view->visibleSections(), QStringList({"Library", "By Trigger"})) << "no run: no Running Now";

    runs.beginRun(QUuid::createUuid());
    EXPECT_FALSE(view->isRunningSectionShown()) << "a running flow outside the library is not listed";

    runs.beginRun(report.id);
    runs.beginRun(report.id);
    ASSERT_TRUE(view->isRunningSectionShown());
    EXPECT_EQ(view->visibleSections().first(), "Running Now");
    ASSERT_EQ(view->runningRows().size(), 1);
    EXPECT_EQ(view->runningHeader()->count(), 1) << "two runs of one flow count once";
    RunningFlowRow* reportRow = view->runningRows().first();
    Workflow* reportFlow = model.workflow(report.id);
    EXPECT_EQ(reportRow->subtitle(), "running \u00B7 " + TriggerDisplay(*reportFlow, reportFlow->types()).label);

    // The section slides down and fades in over 0.25 s.
    CollapseBox* section = view->runningSection();
    EXPECT_EQ(section->heightFraction(), 0);
    advance(0.125);
    EXPECT_GT(section->heightFraction(), 0);
    EXPECT_LT(section->heightFraction(), 1);
    EXPECT_LT(section->opacity(), 1);
    advance(0.15);
    EXPECT_EQ(section->heightFraction(), 1);
    EXPECT_EQ(section->opacity(), 1);

    // Another flow joins in library order; the first row stays the same widget.
    const QUuid draftRun = runs.beginRun(draft.id);
    advance(0.3);
    QList<QUuid> expected;
    for (Workflow* flow : model.workflows())
        expected << flow->id();
    QList<QUuid> shown;
    for (RunningFlowRow* row : view->runningRows())
        shown << row->workflow()->id();
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(view->runningRows().contains(reportRow));
    EXPECT_EQ(view->runningHeader()->count(), 2);

    reportFlow->setName("Weekly Report");
    EXPECT_EQ(reportRow->accessibleName(), "Weekly Report") << "a rename shows while it runs";

    // A flow whose runs ended stays a few seconds, in case more follow.
    runs.endRun(draftRun);
    EXPECT_EQ(view->runningRows().size(), 2);
    advance(HomeViewModel::kRunningSectionLinger);
    EXPECT_EQ(view->runningRows(), QList<RunningFlowRow*>{reportRow});
    const QHash<QUuid, RunRegistry::RunInfo> active = runs.activeRuns();
    for (const QUuid& id : active.keys())
        runs.endRun(id);
    EXPECT_TRUE(view->isRunningSectionShown());
    advance(HomeViewModel::kRunningSectionLinger);
    EXPECT_FALSE(view->isRunningSectionShown());
    advance(0.3);
    EXPECT_TRUE(section->isHidden());
    EXPECT_EQ(view->visibleSections(), QStringList({"Library", "By Trigger"}));
}

TEST_F(WorkflowSidebarTest, TheListMovesOnlyAsFarAsRunningNowHasOpened)
{
    // Under a stream of short runs the section stays open, so the rows below
    // stay put; when it does shut and opens again, they follow its height
    // rather than jump by a gap.
    const WorkflowSnapshot report = stored("Report", NodeTypeID::triggerSchedule, true);
    load();
    auto view = makeView();
    QWidget* allFlows = view->libraryRows().first();
    const auto top = [&] { return allFlows->mapTo(view.get(), QPoint()).y(); };
    const int restingTop = top();

    QUuid run = runs.beginRun(report.id);
    QApplication::processEvents();
    EXPECT_EQ(top(), restingTop) << "a section just starting to open takes no room yet";
    advance(0.3);
    QApplication::processEvents();
    const int openTop = top();
    EXPECT_GE(openTop - restingTop, view->runningSection()->sizeHint().height()) << "the gap comes with the section";

    for (int i = 0; i < 20; ++i) {
        runs.endRun(run);
        advance(0.05);
        run = runs.beginRun(report.id);
        advance(0.05);
        QApplication::processEvents();
        EXPECT_EQ(top(), openTop) << "run " << i;
    }

    runs.endRun(run);
    advance(HomeViewModel::kRunningSectionLinger + 0.05);
    runs.beginRun(report.id);
    QApplication::processEvents();
    EXPECT_GT(top(), restingTop);
    EXPECT_LT(top(), openTop) << "reopening from part-way starts where it was";

    const QHash<QUuid, RunRegistry::RunInfo> active = runs.activeRuns();
    for (const QUuid& id : active.keys())
        runs.endRun(id);
    // It ran again after a rest of a few seconds: it lingers half as long
    // again as that rest, in case it keeps that pace.
    advance(1.5 * (HomeViewModel::kRunningSectionLinger + 0.05));
    advance(0.3);
    QApplication::processEvents();
    EXPECT_EQ(top(), restingTop);
}

// While the pointer moves over the window (a hand may be on its way to a
// row), a flow starting to run does not open "Running now" above the rows;
// the section opens, sliding, once the pointer has rested long enough, so a
// hover holds nothing for ever, or at once as it leaves the window. The
// library's own "Running now" is no business of the sidebar's hover.
TEST_F(WorkflowSidebarTest, RunningNowWaitsWhileThePointerMovesNotForEver)
{
    const WorkflowSnapshot report = stored("Report", NodeTypeID::triggerSchedule, true);
    load();
    auto view = makeView();
    QWidget* allFlows = view->libraryRows().first();
    const auto top = [&] { return allFlows->mapTo(view.get(), QPoint()).y(); };
    const int restingTop = top();
    QWindow* window = view->windowHandle();
    ASSERT_TRUE(window);
    const QPoint onRow = allFlows->mapTo(view.get(), allFlows->rect().center());

    QTest::mouseMove(window, onRow);
    const QUuid run = runs.beginRun(report.id);
    advance(0.3);
    EXPECT_FALSE(view->isRunningSectionShown());
    EXPECT_EQ(top(), restingTop);
    EXPECT_FALSE(model.isRunningSectionHeld()) << "the sidebar holds only its own rows";
    QTest::mouseMove(window, onRow + QPoint(4, 0));
    advance(LayoutHold::kIdleLand - 0.1);
    EXPECT_FALSE(view->isRunningSectionShown()) << "a pointer that moved may still be reaching";
    advance(0.1);
    EXPECT_TRUE(view->isRunningSectionShown()) << "rested long enough: it opens";
    EXPECT_EQ(top(), restingTop) << "sliding open, not at a jump";
    advance(WorkflowSidebarView::kRunningAnimationSeconds);
    QApplication::processEvents();
    EXPECT_GT(top(), restingTop);

    // Leaving the window lands what waited at once.
    runs.endRun(run);
    QTest::mouseMove(window, onRow);
    advance(HomeViewModel::kRunningSectionLinger - 1);
    QTest::mouseMove(window, onRow + QPoint(4, 0));
    advance(1.5);
    ASSERT_FALSE(model.runningNowIDs().contains(report.id)) << "its linger is over";
    EXPECT_TRUE(view->isRunningSectionShown()) << "held while the pointer moves";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(window, &leave);
    EXPECT_FALSE(view->isRunningSectionShown());
}

// The recent runs under the pointer stay the runs they are until it leaves:
// a click opens the run it was aimed at, not one that arrived meanwhile.
TEST_F(WorkflowSidebarTest, RecentRunsWaitWhileThePointerIsOverThem)
{
    const WorkflowSnapshot report = stored("Report");
    storedRun(report.id, clock.now().addSecs(-120));
    load();
    auto view = makeView();
    ASSERT_EQ(view->recentRows().size(), 1);
    RecentRunRowView* aimed = view->recentRows().first();
    const QUuid aimedRun = aimed->row().id;
    QWidget* panel = aimed->parentWidget()->parentWidget();

    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(panel, &enter);
    const QUuid newer = storedRun(report.id, clock.now()).id;
    model.scheduleActivityRefresh();
    advance(3);
    settle();
    ASSERT_EQ(model.recentActivity().first().id, newer);
    ASSERT_EQ(view->recentRows().size(), 1);
    EXPECT_EQ(view->recentRows().first()->row().id, aimedRun);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(panel, &leave);
    ASSERT_EQ(view->recentRows().size(), 2);
    EXPECT_EQ(view->recentRows().first()->row().id, newer);
}

// The pointer leaving the recent runs for another part of the window while
// newer runs wait: the rows it leaves are refreshed, but Qt is still
// delivering that move to them (it reads the widgets it told of the leave
// once their handlers return), so none is freed until the move is over.
// Under AddressSanitizer the old code reads a freed row here.
TEST_F(WorkflowSidebarTest, LeavingRecentRunsAsRunsArriveFreesNoRowTheMoveIsLeaving)
{
    const WorkflowSnapshot report = stored("Report");
    for (int i = 0; i < 5; ++i)
        storedRun(report.id, clock.now().addSecs(-600 + i));
    load();
    auto view = makeView();
    QWindow* window = view->windowHandle();
    ASSERT_TRUE(window);
    QWidget* newFlow = view->findChild<QAbstractButton*>();
    ASSERT_TRUE(newFlow);
    const auto centreOf = [&](QWidget* widget) { return widget->mapTo(view.get(), widget->rect().center()); };
    MoveDelivery move;
    window->installEventFilter(&move);
    // The pointer comes into the window over New Flow.
    QEnterEvent enter(centreOf(newFlow), centreOf(newFlow), view->mapToGlobal(QPointF(centreOf(newFlow))));
    QCoreApplication::sendEvent(window, &enter);
    QTest::mouseMove(window, centreOf(newFlow));

    for (int round = 0; round < 4; ++round) {
        ASSERT_EQ(view->recentRows().size(), 5);
        QTest::mouseMove(window, centreOf(view->recentRows()[round % 5]));
        QList<QPointer<RecentRunRowView>> rested;
        for (RecentRunRowView* row : view->recentRows())
            rested << row;
        for (int i = 0; i < 5; ++i)
            storedRun(report.id, clock.now().addSecs(round * 10 + i));
        model.scheduleActivityRefresh();
        advance(3);
        settle();
        ASSERT_EQ(view->recentRows().first(), rested.first()) << "the rows wait while the pointer is on them";

        bool freedDuringMove = false;
        for (const QPointer<RecentRunRowView>& row : rested)
            QObject::connect(row.data(), &QObject::destroyed, [&] { freedDuringMove = freedDuringMove || move.delivering; });
        QTest::mouseMove(window, centreOf(newFlow));
        ASSERT_NE(view->recentRows().first(), rested.first()) << "the newer runs show once it has left";
        EXPECT_FALSE(freedDuringMove) << "a row the move was leaving was freed while Qt delivered it";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<RecentRunRowView>& row : rested)
            EXPECT_TRUE(row.isNull()) << "and freed once it is over";
    }
}

TEST_F(WorkflowSidebarTest, ARunningFlowDeletedFromTheLibraryLeavesAtOnce)
{
    const WorkflowSnapshot report = stored("Report");
    const WorkflowSnapshot other = stored("Other");
    load();
    auto view = makeView();
    runs.beginRun(report.id);
    runs.beginRun(other.id);
    advance(0.3);
    ASSERT_EQ(view->runningRows().size(), 2);
    ASSERT_TRUE(model.deleteWorkflows({report.id}));
    ASSERT_EQ(view->runningRows().size(), 1);
    EXPECT_EQ(view->runningRows().first()->workflow()->id(), other.id);
    settle();  // the flow object is freed
    advance(0.3);
    view->grab();
    EXPECT_EQ(view->runningHeader()->count(), 1);
}

TEST_F(WorkflowSidebarTest, ReducedMotionOnlyFadesRunningNowIn)
{
    const WorkflowSnapshot report = stored("Report");
    load();
    motion.setReduceMotion(true);
    auto view = makeView();
    runs.beginRun(report.id);
    CollapseBox* section = view->runningSection();
    EXPECT_EQ(section->heightFraction(), 1) << "no slide";
    EXPECT_EQ(section->opacity(), 0);
    advance(0.125);
    EXPECT_GT(section->opacity(), 0);
    EXPECT_LT(section->opacity(), 1);
    advance(0.15);
    EXPECT_EQ(section->opacity(), 1);
}

TEST_F(WorkflowSidebarTest, FilterRowsSetTheLibraryFiltersWithoutNavigating)
{
    stored("Report", NodeTypeID::triggerSchedule, true);
    stored("Watcher", NodeTypeID::triggerDirectoryChanged);
    stored("Loose");
    load();
    auto view = makeView();
    QSignalSpy navigation(&router, &AppRouter::selectedWorkflowChanged);

    const QList<SidebarFilterRow*> library = view->libraryRows();
    EXPECT_EQ(titles(library), QStringList({"All flows", "Active", "Drafts", "Needs attention", "Exposed to AI"}));
    EXPECT_EQ(counts(library), QList<int>({3, 1, 2, 0, 0})) << "zero still shows";
    EXPECT_TRUE(library[0]->isSelected());

    QTest::mouseClick(library[1], Qt::LeftButton);
    EXPECT_EQ(model.lists().libraryFilter(), LibraryLists::LibraryFilter::Active);
    EXPECT_TRUE(library[1]->isSelected());
    EXPECT_FALSE(library[0]->isSelected());
    QTest::mouseClick(library[1], Qt::LeftButton);
    EXPECT_EQ(model.lists().libraryFilter(), LibraryLists::LibraryFilter::Active) << "a second click keeps it";

    // The schedules group is keyed as the library keys it.
    EXPECT_EQ(view->triggerRowKeys(), QStringList({"folders", "schedules", "other"}));
    EXPECT_EQ(titles(view->triggerRows()), QStringList({"Folder watchers", "Schedules", "Other"}));
    SidebarFilterRow* schedules = view->triggerRows()[1];
    QTest::mouseClick(schedules, Qt::LeftButton);
    EXPECT_EQ(model.lists().triggerFilter(), std::optional<QString>("schedules"));
    EXPECT_TRUE(schedules->isSelected());
    QTest::mouseClick(view->triggerRows()[0], Qt::LeftButton);
    EXPECT_EQ(model.lists().triggerFilter(), std::optional<QString>("folders")) << "another group replaces it";
    EXPECT_FALSE(schedules->isSelected());
    QTest::mouseClick(view->triggerRows()[0], Qt::LeftButton);
    EXPECT_EQ(model.lists().triggerFilter(), std::nullopt) << "the selected group toggles off";

    EXPECT_EQ(model.lists().libraryFilter(), LibraryLists::LibraryFilter::Active) << "the filters are independent";
    EXPECT_EQ(navigation.count(), 0);
    EXPECT_EQ(router.selectedWorkflow(), nullptr);
}

TEST_F(WorkflowSidebarTest, TriggerGroupsFollowTheLibrary)
{
    auto view = makeView();
    EXPECT_EQ(counts(view->libraryRows()), QList<int>({0, 0, 0, 0, 0})) << "an empty library keeps five rows";
    EXPECT_FALSE(view->isTriggerSectionShown());

    stored("One");
    stored("Two");
    load();
    EXPECT_TRUE(view->isTriggerSectionShown());
    EXPECT_EQ(view->triggerRowKeys(), QStringList({"other"}));
    EXPECT_EQ(counts(view->triggerRows()), QList<int>({2}));
    SidebarFilterRow* other = view->triggerRows().first();

    stored("Hook", NodeTypeID::triggerWebhook);
    load();
    EXPECT_EQ(view->triggerRowKeys(), QStringList({"inbound", "other"}));
    EXPECT_EQ(view->triggerRows()[1], other) << "rows are kept and updated in place";
    EXPECT_EQ(counts(view->triggerRows()), QList<int>({1, 2}));
}

TEST_F(WorkflowSidebarTest, RecentRunsShowTheFiveNewestAndTellTheirTimeEachMinute)
{
    auto view = makeView();
    EXPECT_FALSE(view->isRecentPanelShown());

    const WorkflowSnapshot report = stored("Report");
    QList<QUuid> newestFirst;
    for (int i = 0; i < 12; ++i)
        newestFirst << storedRun(report.id, clock.now().addSecs(-60 * (i + 1))).id;
    load();
    ASSERT_TRUE(view->isRecentPanelShown());
    QList<QUuid> shown;
    for (RecentRunRowView* row : view->recentRows())
        shown << row->row().id;
    EXPECT_EQ(shown, newestFirst.mid(0, 5));

    RecentRunRowView* newest = view->recentRows().first();
    const QString before = newest->timeText();
    advance(WorkflowSidebarView::kRecentRefreshSeconds);
    EXPECT_NE(newest->timeText(), before) << "the panel redraws every minute";
    EXPECT_EQ(view->recentRows().first(), newest);

    QTest::mouseClick(newest, Qt::LeftButton);
    ASSERT_NE(router.selectedWorkflow(), nullptr);
    EXPECT_EQ(router.selectedWorkflow()->id(), report.id);
    EXPECT_EQ(router.pendingRunID(), std::optional<QUuid>(newestFirst.first()));
    router.goHome();

    // A run of a flow the library does not list (stored behind its back).
    const WorkflowSnapshot elsewhere = stored("Elsewhere");
    const QUuid orphanRun = storedRun(elsewhere.id, clock.now()).id;
    model.scheduleActivityRefresh();
    advance(3);
    settle();
    ASSERT_FALSE(view->recentRows().isEmpty());
    RecentRunRowView* orphan = view->recentRows().first();
    ASSERT_EQ(orphan->row().id, orphanRun);
    EXPECT_TRUE(orphan->isOrphaned());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_EQ(orphan->contentOpacity(), 0.45);
    EXPECT_EQ(orphan->row().title, "Elsewhere") << "the name stored with the run";
    orphan->setHovered(true);
    EXPECT_EQ(orphan->fill().alpha(), 0) << "no hover fill";
    QTest::mouseClick(orphan, Qt::LeftButton);
    EXPECT_EQ(router.selectedWorkflow(), nullptr);
}

TEST_F(WorkflowSidebarTest, NewFlowCreatesAndOpensAndEachShowLoads)
{
    auto view = makeView(false);
    EXPECT_EQ(view->newFlowButton()->size(), QSize(24, 24));
    EXPECT_EQ(view->newFlowButton()->toolTip(), "New Flow");
    EXPECT_EQ(coachAnchorOf(view->newFlowButton()), CoachAnchorID::NewFlowButton);

    const WorkflowSnapshot first = stored("First");
    view->show();
    settle();
    EXPECT_NE(model.workflow(first.id), nullptr) << "showing loads the library";
    view->hide();
    const WorkflowSnapshot second = stored("Second");
    view->show();
    settle();
    EXPECT_NE(model.workflow(second.id), nullptr) << "so does every return to it";

    QTest::mouseClick(view->newFlowButton(), Qt::LeftButton);
    ASSERT_NE(router.selectedWorkflow(), nullptr);
    EXPECT_EQ(router.selectedWorkflow(), model.workflows().first());
    EXPECT_EQ(router.selectedWorkflow()->name(), HomeViewModel::untitledName);
    settle();
}

TEST_F(WorkflowSidebarTest, FilterRowFillFollowsSelectionWindowAndHover)
{
    SidebarFilterRow row("play.circle", "Active", 3);
    const QPalette palette = row.palette();
    const QColor accent = palette.color(QPalette::Active, QPalette::Highlight);
    auto faint = [&](double alpha) {
        QColor c = palette.color(QPalette::WindowText);
        c.setAlphaF(float(c.alphaF() * alpha));
        return c;
    };
    struct Case {
        bool selected, active, hovered;
        QColor fill;
        bool emphasised;
    };
    const Case cases[] = {
        {true, true, false, accent, true},
        {true, true, true, accent, true},            // hovering a selected row changes nothing
        {true, false, false, faint(0.08), false},    // inactive window: faint fill, no white text
        {true, false, true, faint(0.08), false},
        {false, true, true, faint(0.06), false},
        {false, false, true, faint(0.06), false},
        {false, true, false, Qt::transparent, false},
        {false, false, false, Qt::transparent, false},
    };
    for (const Case& c : cases) {
        row.setSelected(c.selected);
        row.setWindowActiveOverride(c.active);
        row.setHovered(c.hovered);
        EXPECT_EQ(row.fill(), c.fill) << c.selected << c.active << c.hovered;
        EXPECT_EQ(row.isEmphasised(), c.emphasised) << c.selected << c.active << c.hovered;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&row);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(bool(accessible->state().selected), c.selected);
    }

    // Without an override the row follows its window's activation.
    row.setWindowActiveOverride(std::nullopt);
    row.setSelected(true);
    row.show();
    QApplication::setActiveWindow(&row);
    EXPECT_TRUE(row.isWindowActive());
    EXPECT_EQ(row.fill(), accent);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_FALSE(row.isWindowActive());
    EXPECT_EQ(row.fill(), faint(0.08));
}

TEST_F(WorkflowSidebarTest, RecentRunGlyphsTakeTheirNamedColour)
{
    const QPalette palette;
    QColor secondary = palette.color(QPalette::WindowText);
    secondary.setAlphaF(float(secondary.alphaF() * 0.6));
    const std::pair<const char*, QColor> cases[] = {
        {"green", LibraryStyle::green()}, {"red", LibraryStyle::red()},     {"blue", LibraryStyle::blue()},
        {"orange", LibraryStyle::orange()}, {"gray", secondary},             {"purple", secondary},
    };
    for (const auto& [name, colour] : cases)
        EXPECT_EQ(sidebarNamedColor(name, palette), colour) << name;
    // Every status has its own bundled icon, none the fallback.
    for (const char* status : {"completed", "failed", "running", "cancelled", "queued"})
        EXPECT_FALSE(iconResourceForSymbol(RecentRunDisplay::glyphFor(status)).isEmpty()) << status;
}

TEST_F(WorkflowSidebarTest, KeyboardFocusShowsOnEveryRow)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* filter = new SidebarFilterRow("play.circle", "Active", 3);
    auto* recent = new RecentRunRowView(RecentRunDisplay(ExecutionRunSummary{}, QString("Flow")), clock.now(), false);
    column->addWidget(filter);
    column->addWidget(recent);
    window.resize(240, 80);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (QWidget* row : std::initializer_list<QWidget*>{filter, recent}) {
        window.setFocus();
        const QImage before = row->grab().toImage();
        row->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(row->hasFocus());
        const QImage focused = row->grab().toImage();
        // The ring runs along the row's edge, in the highlight colour.
        const QPoint edge(row->width() / 2, 1);
        EXPECT_NE(before.pixel(edge), focused.pixel(edge)) << row->metaObject()->className();
        const QColor ring = focused.pixelColor(edge);
        const QColor highlight = row->palette().color(QPalette::Active, QPalette::Highlight);
        EXPECT_LE(std::abs(ring.blue() - highlight.blue()) + std::abs(ring.red() - highlight.red()), 60)
            << row->metaObject()->className();
    }
}

TEST_F(WorkflowSidebarTest, IdentityBlockPulsesForRunsAndUpdateChecks)
{
    SidebarIdentityCluster identity(24, runs, updates, uiClock);
    EXPECT_EQ(identity.mark()->markHeight(), 24);
    struct Case {
        bool running, checking, pulses;
    };
    const Case cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        const QUuid run = c.running ? runs.beginRun(QUuid::createUuid()) : QUuid();
        updates.setChecking(c.checking);
        EXPECT_EQ(identity.mark()->pulsing(), c.pulses) << c.running << c.checking;
        if (c.running)
            runs.endRun(run);
        updates.setChecking(false);
        EXPECT_FALSE(identity.mark()->pulsing()) << "still once both are over";
    }

    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QString());
    EXPECT_EQ(SidebarIdentityCluster(24, runs, updates, uiClock).versionText(), "v\u2014");
    QCoreApplication::setApplicationVersion("2.3.1");
    EXPECT_EQ(SidebarIdentityCluster(24, runs, updates, uiClock).versionText(), "v2.3.1");
    QCoreApplication::setApplicationVersion(version);
}

}  // namespace

// The library's rows are a list the keys reach: Tab comes to them from New
// Flow, the arrows go along them and Return chooses. The ring shows on the
// selected row too, whose fill is the ring's own colour: there it takes the
// colour of the row's text (it was lost in the fill).
TEST_F(WorkflowSidebarTest, TheKeysReachTheLibraryRowsAndTheSelectedOneShowsItsRing)
{
    stored("Report", NodeTypeID::triggerSchedule, true);
    load();
    auto view = makeView();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    const QList<SidebarFilterRow*> library = view->libraryRows();
    SidebarFilterRow* allFlows = library[0];
    ASSERT_TRUE(allFlows->isSelected());
    ASSERT_TRUE(allFlows->isEmphasised());
    const auto pixel = [](QWidget* row, QPoint at) {
        const QImage picture = row->grab().toImage();
        return picture.pixelColor(int(at.x() * picture.devicePixelRatio()), int(at.y() * picture.devicePixelRatio()));
    };
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // Along the top edge, where the ring runs and the row draws nothing else.
    const QPoint onRing(allFlows->width() / 2, 2);
    const QColor unfocused = pixel(allFlows, onRing);

    QAbstractButton* newFlow = view->findChild<QAbstractButton*>();
    newFlow->setFocus(Qt::TabFocusReason);
    for (int presses = 0; presses < 8 && QApplication::focusWidget() != allFlows; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), allFlows) << "Tab reaches the library's rows";
    EXPECT_GT(distance(pixel(allFlows, onRing), unfocused), 150) << "the ring shows on the selected row's fill";

    QTest::keyClick(allFlows, Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), library[1]);
    const QColor highlight = library[1]->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_LT(distance(pixel(library[1], QPoint(library[1]->width() / 2, 1)), highlight), 80)
        << "a row not selected shows the ring in the highlight colour";
    EXPECT_EQ(model.lists().libraryFilter(), LibraryLists::LibraryFilter::All) << "moving the keys chooses nothing";
    QTest::keyClick(library[1], Qt::Key_Return);
    EXPECT_EQ(model.lists().libraryFilter(), LibraryLists::LibraryFilter::Active);
    QTest::keyClick(library[1], Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), allFlows);
    QTest::keyClick(allFlows, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), allFlows) << "the list ends at its first row";
}
