#include "ui/drawer/executiondrawerview.h"
#include "ui/drawer/rundetailpane.h"
#include "ui/drawer/runlistmodel.h"

#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "ui/common/appearance.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/toggleswitch.h"
#include "ui/editor/modelfixture.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/runs-model/logdisplay.h"
#include "ui/runs-model/runstatus.h"
#include "ui/runs/terminallogview.h"
#include "support/screensdir.h"
#include "support/symbolcolour.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// The clipboard as a test sees it; `refuses` drops every write.
class FakeClipboard final : public ClipboardWriter {
public:
    void writeText(const QString& text) override
    {
        ++writes;
        if (!refuses)
            stored = text;
    }
    QString readText() const override { return stored; }
    QString stored;
    bool refuses = false;
    int writes = 0;
};

// What the editor screen binds: the open flow's flag and three settings.
struct Bound {
    bool expanded = false;
    double height = 260;
    double width = 380;
    bool openOnRun = true;
    QList<double> heightWrites;
    QList<double> widthWrites;

    DrawerBinding binding()
    {
        return {[this] { return expanded; }, [this](bool v) { expanded = v; },
                [this] { return height; },   [this](double v) { heightWrites << v; height = v; },
                [this] { return width; },    [this](double v) { widthWrites << v; width = v; },
                [this] { return openOnRun; }, [this](bool v) { openOnRun = v; }};
    }
};

struct DrawerFixture : ModelFixture {
    std::unique_ptr<ExecutionDrawerView> drawer(WorkflowViewModel& vm)
    {
        auto view = std::make_unique<ExecutionDrawerView>(vm, bound.binding(),
                                                          DrawerServices{toasts, clipboard, clock, scheduler,
                                                                         [this] { return scheduler.now(); }, motion});
        view->resize(900, view->sizeHint().height());
        view->show();
        return view;
    }

    Bound bound;
    FixedReduceMotionProvider motion{false};
    FakeClipboard clipboard;
    CopyToastManager toasts{UiClock{[] { return 0.0; }, &scheduler}};
};

void press(QWidget* widget, QPoint at) { QTest::mousePress(widget, Qt::LeftButton, {}, at); }
void moveTo(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

NodeExecutionRecord finished(const QString& name, const QDateTime& start, int ms)
{
    NodeExecutionRecord r = NodeExecutionRecord::started(QUuid::createUuid(), name, "test.step", start);
    r.endTime = start.addMSecs(ms);
    r.status = NodeExecutionStatus::success();
    return r;
}

// The application's appearance, switched by a test and put back after it.
struct SwitchedAppearance {
    SwitchedAppearance() { controller.setAppearance(Appearance::Light); }
    ~SwitchedAppearance() { controller.setAppearance(Appearance::System); }
    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    FixedColorSchemeProvider scheme;
    AppearanceController controller{preferences, scheme};
};

}  // namespace

TEST_F(DrawerFixture, HeaderStaysAndTheContentRowFollowsTheBinding)
{
    WorkflowViewModel& vm = open();
    auto view = drawer(vm);
    EXPECT_EQ(view->contentHeight(), 0);
    EXPECT_EQ(view->height(), view->headerHeight());
    EXPECT_TRUE(view->header()->isVisible());
    EXPECT_EQ(view->countLabel()->text(), "No runs yet");
    EXPECT_TRUE(view->emptyList()->isVisibleTo(view->content()));

    QTest::mouseClick(view->chevron(), Qt::LeftButton);
    EXPECT_TRUE(bound.expanded);
    EXPECT_EQ(view->contentHeight(), 260);
    EXPECT_EQ(view->height(), view->headerHeight() + 260);
    QTest::mouseDClick(view->headerBar(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(bound.expanded) << "a double click toggles once";

    // The switch writes the setting.
    QTest::mouseClick(view->openOnRunSwitch(), Qt::LeftButton);
    EXPECT_FALSE(bound.openOnRun);
}

TEST_F(DrawerFixture, GripAndDividerKeepTheirLimitsAndWriteMidDrag)
{
    WorkflowViewModel& vm = open();
    auto view = drawer(vm);
    view->setMaximumContentHeight(400);
    QWidget* grip = view->grip();
    const QPoint start(grip->width() / 2, 4);
    press(grip, start);
    moveTo(grip, start + QPoint(0, 1));
    EXPECT_TRUE(bound.heightWrites.isEmpty()) << "recognised after 2 px";
    moveTo(grip, start + QPoint(0, -40));
    EXPECT_TRUE(bound.expanded) << "a drag opens a closed drawer";
    EXPECT_EQ(bound.height, 300);
    moveTo(grip, start + QPoint(0, 500));
    EXPECT_EQ(bound.height, 150) << "the floor";
    moveTo(grip, start + QPoint(0, -900));
    EXPECT_EQ(bound.height, 400) << "never taller than the room above less the canvas reserve";
    EXPECT_GE(bound.heightWrites.size(), 3) << "written at every step";
    QTest::mouseRelease(grip, Qt::LeftButton);

    // A larger stored height is drawn clamped and kept until the next drag.
    bound.height = 700;
    view->refresh();
    EXPECT_EQ(view->contentHeight(), 400);
    EXPECT_EQ(bound.height, 700);

    QWidget* divider = view->divider();
    press(divider, QPoint(2, 10));
    moveTo(divider, QPoint(2 + 400, 10));
    EXPECT_EQ(bound.width, 600);
    moveTo(divider, QPoint(2 - 400, 10));
    EXPECT_EQ(bound.width, 200);
    QTest::mouseRelease(divider, Qt::LeftButton);
    EXPECT_EQ(grip->cursor().shape(), Qt::SplitVCursor);
    EXPECT_EQ(divider->cursor().shape(), Qt::SplitHCursor);
}

TEST_F(DrawerFixture, CountsPagesAndRowsKeyedByRun)
{
    for (int i = 0; i < WorkflowViewModel::kPageSize + 1; ++i)
        storedRun(100 + i);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    EXPECT_EQ(view->countLabel()->text(), QString("%1 total runs").arg(WorkflowViewModel::kPageSize + 1));
    EXPECT_EQ(view->runListModel()->runCount(), WorkflowViewModel::kPageSize);
    ASSERT_TRUE(vm.history().hasMoreRuns());
    EXPECT_TRUE(view->loadMoreButton()->isVisibleTo(view.get()));
    // "Load more..." is the list's last row, inside its scroll area: it
    // scrolls with the runs.
    const QModelIndex footer = view->runListModel()->index(view->runListModel()->loadMoreRow());
    EXPECT_EQ(footer.row(), WorkflowViewModel::kPageSize);
    EXPECT_EQ(view->runListModel()->rowCount(), WorkflowViewModel::kPageSize + 1);
    EXPECT_EQ(view->loadMoreButton()->parentWidget(), view->runList()->viewport());
    const QRect viewport = view->runList()->viewport()->rect();
    EXPECT_GT(view->loadMoreButton()->geometry().top(), viewport.bottom()) << "below the first runs";
    view->runList()->scrollToBottom();
    EXPECT_TRUE(view->runList()->visualRect(footer).contains(view->loadMoreButton()->geometry()));
    EXPECT_TRUE(viewport.contains(view->loadMoreButton()->geometry())) << "scrolled into view with the list";
    QTest::mouseClick(view->loadMoreButton(), Qt::LeftButton);
    EXPECT_FALSE(view->loadMoreButton()->isEnabled()) << "disabled while the page loads";
    settle();
    EXPECT_EQ(view->runListModel()->runCount(), WorkflowViewModel::kPageSize + 1);
    EXPECT_EQ(view->runListModel()->rowCount(), WorkflowViewModel::kPageSize + 1) << "no row after the last run";
    EXPECT_FALSE(view->loadMoreButton()->isVisibleTo(view.get())) << "shown only while more runs wait";

    // A click on a row selects its run; the row is marked.
    const QModelIndex second = view->runListModel()->index(1);
    QTest::mouseClick(view->runList()->viewport(), Qt::LeftButton, {}, view->runList()->visualRect(second).center());
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().runs()[1].id);
    EXPECT_TRUE(view->runListModel()->isSelected(1));
    EXPECT_FALSE(view->runListModel()->isSelected(0));

    // The keyboard alone: the arrows move the current row, Return or Space chooses it.
    QListView* list = view->runList();
    list->setFocus();
    list->setCurrentIndex(view->runListModel()->index(1));
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().runs()[2].id);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().runs()[3].id);
}

// A run stored from elsewhere while the drawer shows the history comes in
// as one inserted row at its place: the rows around it and the selection's
// mark stay, and the count follows.
TEST_F(DrawerFixture, ARunStoredElsewhereIsInsertedAtItsPlace)
{
    storedRun(100);
    storedRun(110);
    storedRun(120);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunListModel* rows = view->runListModel();
    const QUuid selected = vm.history().runs()[1].id;
    vm.history().selectRun(selected);
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);

    const ExecutionRun between = announcedRun(105);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->runCount() == 4; }, 10000));
    EXPECT_EQ(rows->rowOf(between.id), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(rows->rowOf(selected), 2);
    EXPECT_TRUE(rows->isSelected(2));
    EXPECT_EQ(view->countLabel()->text(), "4 total runs");
}

// On a full page a new run comes in as one inserted row at the head and the
// oldest leaves as one removed row: the rows between keep their keys and
// the list is never reset under the user's pointer.
TEST_F(DrawerFixture, ANewRunOnAFullPagePushesTheOldestRowOut)
{
    for (int i = 0; i < 51; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunListModel* rows = view->runListModel();
    ASSERT_EQ(rows->runCount(), 50);
    ASSERT_EQ(rows->rowCount(), 51) << "with the Load more row";
    const QUuid oldest = vm.history().runs().last().id;
    const QUuid second = vm.history().runs()[1].id;
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);

    const ExecutionRun newest = announcedRun(1);
    settle();
    EXPECT_EQ(rows->runCount(), 50);
    EXPECT_EQ(rows->rowOf(newest.id), 0);
    EXPECT_EQ(rows->rowOf(oldest), -1);
    EXPECT_EQ(rows->rowOf(second), 2);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(view->countLabel()->text(), "52 total runs");
    EXPECT_EQ(rows->rowCount(), 51);
}

TEST_F(DrawerFixture, FirstRunCountsAndLiveAndStoredLogsSwap)
{
    kit.add("Manual", "trigger.manual");
    kit.add("Gate", "test.gate");
    kit.connect("Manual", "Gate");
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunDetailPane* pane = view->detailPane();
    EXPECT_EQ(pane->headerLabel()->text(), "Select a run to view logs");
    EXPECT_FALSE(pane->copyButton()->isVisibleTo(pane));
    EXPECT_EQ(pane->currentLogArea(), pane->placeholder());

    vm.run(std::nullopt, {}, false);
    EXPECT_EQ(view->countLabel()->text(), "1 runs") << "a first run in progress";
    EXPECT_EQ(pane->currentLogArea(), pane->liveLog());
    EXPECT_EQ(pane->liveLog()->liveLog(), vm.session().liveLog());
    EXPECT_TRUE(pane->headerLabel()->text().startsWith("Running — "));
    ASSERT_TRUE(gate.waitForWaiter());
    gate.open();
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_EQ(pane->currentLogArea(), pane->storedLog()) << "the run's stored log once it ends";
    EXPECT_GE(pane->storedLog()->logModel().rowCount(), 2);
    EXPECT_EQ(pane->storedLog()->logModel().line(0).fullText, "Workflow triggered: " + kit.flow->name());
    EXPECT_EQ(view->countLabel()->text(), "1 total runs");
}

// A trigger event the editor hands on runs headless, not paced for the eye:
// its quick nodes run within one millisecond (on this clock, which stands
// still, within one instant). Selected in the drawer, the stored run lists
// its nodes as they ran, upstream first, each line with its own record's
// time.
TEST_F(DrawerFixture, AHeadlessRunsStoredLogListsItsNodesInTheOrderTheyRan)
{
    const QStringList chain{"Manual", "Parse", "Check", "Answer", "Store"};
    kit.add(chain[0], "trigger.manual");
    for (qsizetype i = 1; i < chain.size(); ++i) {
        kit.add(chain[i], "test.step");
        kit.connect(chain[i - 1], chain[i]);
    }
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunDetailPane* pane = view->detailPane();

    // As the trigger coordinator runs a handed-on event.
    RunLauncher::Request request{.flow = kit.flow, .triggerNodeID = kit.id("Manual"), .payload = {}};
    request.options.recordName = QStringLiteral("headless execution");
    const QUuid runID = request.runID;
    launcher.start(std::move(request));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto runs = vm.history().runs();
        return std::any_of(runs.cbegin(), runs.cend(), [&](const ExecutionRun& run) {
            return run.id == runID && run.status == ExecutionRunStatus::Completed;
        });
    }, 10000));
    vm.history().selectRun(runID);
    TerminalLogModel& log = pane->storedLog()->logModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->currentLogArea() == pane->storedLog() && log.rowCount() > 1; },
                                10000));
    QStringList tags;
    for (int row = 0; row < log.rowCount(); ++row) {
        const DisplayLogLine line = log.line(row);
        EXPECT_EQ(line.timestamp, logTimestamp(clock.now())) << row;
        if (tags.isEmpty() || tags.last() != line.tag)
            tags << line.tag;
    }
    EXPECT_EQ(tags, QStringList{"system"} + chain);
}

// While a run waits at a node, what the engine reports as it happens (a node's
// own log lines, a failed node's record and the records of the nodes passed
// over after it) reaches the drawer's live log and is typed out there; the
// records of nodes that succeed come with the finished run, in its stored log.
TEST_F(DrawerFixture, LiveLogTypesOutWhatArrivesWhileTheRunWaits)
{
    defineEditorType(types, "test.say", NodeCategory::Action, 1, 1, "Say");
    executors.registerExecutor("test.say", std::make_shared<FunctionExecutor>(
        [](const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) {
            context.log(LogLine{"10:00:00.000", node.displayName(), QColor(), LogLine::LogLevel::Info,
                                "checking the inbox"});
            return NodeOutput::payload(input);
        }));
    kit.add("Manual", "trigger.manual");
    kit.add("Say", "test.say");
    kit.add("Fail", "test.fail");
    kit.add("Step", "test.step");
    kit.add("Gate", "test.gate");
    kit.connect("Manual", "Say");
    kit.connect("Manual", "Fail");
    kit.connect("Fail", "Step");
    kit.connect("Say", "Gate");
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    StreamingTerminalLogView* live = view->detailPane()->liveLog();

    vm.run(std::nullopt, {}, false);
    ASSERT_TRUE(gate.waitForWaiter());
    auto messages = [&] {
        QStringList texts;
        for (int row = 0; row < live->logModel().rowCount(); ++row) {
            const DisplayLogLine line = live->logModel().line(row);
            texts << line.tag + ": " + line.revealedText;
        }
        return texts;
    };
    // The reports hop to the main thread; the passes run on the manual clock.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.advance(1);
        return messages().contains("Step: \u2298 skipped");
    }, 10000)) << messages().join("\n").toStdString();
    EXPECT_TRUE(vm.session().isRunning()) << "still waiting at the gate";
    EXPECT_EQ(view->detailPane()->currentLogArea(), live);
    const QStringList shown = messages();
    EXPECT_EQ(shown.value(0), "system: Workflow triggered: " + kit.flow->name());
    EXPECT_TRUE(shown.contains("Say: checking the inbox")) << shown.join("\n").toStdString();
    EXPECT_TRUE(std::any_of(shown.cbegin(), shown.cend(), [](const QString& text) {
        return text.startsWith("Fail: \u2717 ") && text.contains("disk full");
    })) << shown.join("\n").toStdString();

    gate.open();
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_EQ(view->detailPane()->currentLogArea(), view->detailPane()->storedLog());
    QStringList stored;
    for (int row = 0; row < view->detailPane()->storedLog()->logModel().rowCount(); ++row)
        stored << view->detailPane()->storedLog()->logModel().line(row).tag;
    EXPECT_TRUE(stored.contains("Gate") && stored.contains("Say")) << "the succeeded nodes in the stored log";
}

TEST_F(DrawerFixture, CopyPutsTheExactTextOnTheClipboardAndToastsOnlyWhenItArrived)
{
    WorkflowViewModel& vm = open();
    auto view = drawer(vm);
    RunDetailPane* pane = view->detailPane();
    ExecutionRun run = ExecutionRun::started(kit.flow->id(), QDateTime(QDate(2026, 3, 4), QTime(9, 0, 0), Qt::LocalTime));
    run.status = ExecutionRunStatus::Completed;
    EXPECT_TRUE(pane->copyRunLog(run));
    EXPECT_EQ(clipboard.stored, runHeaderText(run) + "\n\n") << "a run without records";
    EXPECT_TRUE(toasts.isVisible());

    run.storeRecord(finished("Second", run.startTime.addMSecs(30), 10));
    run.storeRecord(finished("First", run.startTime, 20));
    EXPECT_TRUE(pane->copyRunLog(run));
    EXPECT_EQ(clipboard.stored, runHeaderText(run) + "\n\n09:00:00.000 [system] Workflow triggered: "
                                    + kit.flow->name() + "\n09:00:00.020 [First] ✓ 20ms\n09:00:00.040 [Second] ✓ 10ms");

    scheduler.advance(CopyToastManager::visibleSeconds + 1);
    ASSERT_FALSE(toasts.isVisible());
    clipboard.refuses = true;
    clipboard.stored = "what another program put there";
    EXPECT_FALSE(pane->copyRunLog(run));
    EXPECT_FALSE(toasts.isVisible()) << "no toast for text that never arrived";
}

// A switch of appearance while the drawer is shown reaches the log pane at
// once: its ground and text come out as in a drawer built in that appearance,
// and the symbols drawn in the secondary colour are drawn again.
TEST_F(DrawerFixture, TheLogPaneFollowsALiveAppearanceSwitch)
{
    SwitchedAppearance appearance;
    kit.add("Manual", "trigger.manual");
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    vm.run(std::nullopt, {}, false);
    ASSERT_TRUE(waitIdle());
    settle();
    RunDetailPane* pane = view->detailPane();
    ASSERT_EQ(pane->currentLogArea(), pane->storedLog());

    // A pixel of the log's ground, below its few lines.
    const auto ground = [](QWidget* log) {
        QCoreApplication::processEvents();
        return log->grab().toImage().pixelColor(log->width() / 2, log->height() - 10);
    };
    for (Appearance look : {Appearance::Dark, Appearance::Light, Appearance::Dark}) {
        appearance.controller.setAppearance(look);
        QCoreApplication::processEvents();
        const std::string name = appearanceRawValue(look).toStdString();
        const QPalette app = QApplication::palette();
        QColor base = app.color(QPalette::Base);
        base.setAlphaF(0.3f);
        for (TerminalListView* log : {static_cast<TerminalListView*>(pane->storedLog()),
                                      static_cast<TerminalListView*>(pane->liveLog())}) {
            EXPECT_EQ(log->palette().color(QPalette::Base), base) << name;
            EXPECT_EQ(log->palette().color(QPalette::Text), app.color(QPalette::Text)) << name;
            EXPECT_EQ(log->palette().color(QPalette::PlaceholderText), app.color(QPalette::PlaceholderText)) << name;
        }
        const QColor drawn = symbolColour(pane->copyButton());
        const QColor secondary = app.color(QPalette::PlaceholderText);
        EXPECT_LE(std::abs(drawn.lightness() - secondary.lightness()), 2)
            << name << ": the copy symbol drawn in " << drawn.name().toStdString() << " on "
            << secondary.name().toStdString();

        // The same ground as a drawer opened in this appearance.
        auto fresh = drawer(vm);
        settle();
        EXPECT_EQ(ground(pane->storedLog()).name(), ground(fresh->detailPane()->storedLog()).name()) << name;
    }
}

// Runs coming in at the head while the list is scrolled down keep what is in
// view where it was: "Load more..." and the row under the pointer stay put, so
// a click lands where it was aimed. Scrolled to the top, the list follows the
// newest run. Nothing chosen, the newest row is the one marked: the drawer
// shows the run the rest of the editor shows.
TEST_F(DrawerFixture, RowsComingInAboveKeepWhatIsInViewInPlace)
{
    for (int i = 0; i < WorkflowViewModel::kPageSize + 5; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunListModel* rows = view->runListModel();
    RunListView* list = view->runList();
    ASSERT_TRUE(vm.history().hasMoreRuns());
    EXPECT_TRUE(rows->isSelected(0)) << "the newest run, shown in the detail pane, is marked";
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().runs().first().id);

    // At the top: the newest run comes into view at the top.
    const ExecutionRun first = announcedRun(1);
    settle();
    ASSERT_EQ(rows->rowOf(first.id), 0);
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0) << "the list follows the newest";

    // Scrolled down to "Load more...": new runs leave it and the rows where
    // they are.
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect loadMore = view->loadMoreButton()->geometry();
    ASSERT_TRUE(list->viewport()->rect().contains(loadMore));
    const QPoint aim = list->viewport()->rect().center();
    const QModelIndex under = list->indexAt(aim);
    ASSERT_TRUE(under.isValid());
    const QUuid aimedRun = under.data(RunListModel::RunIDRole).toUuid();
    const int aimedTop = list->visualRect(under).top();
    for (int i = 0; i < 3; ++i) {
        announcedRun(0.5 - 0.1 * i);
        settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(view->loadMoreButton()->geometry(), loadMore) << "run " << i;
        const QModelIndex now = list->indexAt(aim);
        EXPECT_EQ(now.data(RunListModel::RunIDRole).toUuid(), aimedRun) << "run " << i;
        EXPECT_EQ(list->visualRect(now).top(), aimedTop) << "run " << i;
    }
    EXPECT_EQ(rows->rowOf(vm.history().runs().first().id), 0);
    QTest::mouseClick(view->loadMoreButton(), Qt::LeftButton);
    EXPECT_TRUE(vm.history().isLoading()) << "the click reached Load more";
    settle();
}

// A run chosen in the list does not stop the drawer from following: back at
// the top, the choice is let go and the newest run is the one shown again;
// the row clicked further down is pushed out at the end by the runs that join
// at the head, and the list stays at its top, showing the newest run first.
TEST_F(DrawerFixture, AfterAChoiceTheListAtItsTopFollowsTheNewest)
{
    for (int i = 0; i < WorkflowViewModel::kPageSize + 5; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunListModel* rows = view->runListModel();
    RunListView* list = view->runList();
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QModelIndex last = rows->index(rows->runCount() - 1);
    const QRect lastRect = list->visualRect(last);
    ASSERT_TRUE(list->viewport()->rect().contains(lastRect.center()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, lastRect.center());
    ASSERT_EQ(vm.history().selectedRunID(), last.data(RunListModel::RunIDRole).toUuid());
    QEvent leave(QEvent::Leave);  // the pointer leaves for the scroll bar
    QCoreApplication::sendEvent(list->viewport(), &leave);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->minimum());
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm.history().isSelectionChosen()) << "back at the top, the choice is let go";
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().runs().first().id) << "the newest is followed again";

    for (int i = 0; i < 3; ++i) {
        const ExecutionRun newest = announcedRun(0.9 - 0.1 * i);
        settle();
        QCoreApplication::processEvents();
        ASSERT_EQ(rows->rowOf(newest.id), 0);
        EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->minimum()) << "run " << i;
        EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0) << "run " << i;
    }
}

// Nothing moves under a pointer resting on the list, at its top too: runs
// joining at the head leave the row under it where it is, so a click chooses
// the row it was aimed at; and the run chosen stays where it was seen while
// more runs join, the pointer gone. With the pointer away and nothing
// chosen, the list at its top follows the newest run (above).
TEST_F(DrawerFixture, NothingMovesUnderARestingPointerNorTheChosenRun)
{
    for (int i = 0; i < WorkflowViewModel::kPageSize + 5; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunListView* list = view->runList();
    QCoreApplication::processEvents();
    ASSERT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->minimum());
    const QModelIndex second = view->runListModel()->index(1);
    const QPoint aim = list->visualRect(second).center();
    const QUuid aimedRun = second.data(RunListModel::RunIDRole).toUuid();
    QEnterEvent enter(aim, list->viewport()->mapTo(view.get(), aim), list->viewport()->mapToGlobal(QPointF(aim)));
    QCoreApplication::sendEvent(list->viewport(), &enter);
    moveTo(list->viewport(), aim);
    for (int i = 0; i < 3; ++i) {
        announcedRun(0.5 - 0.1 * i);
        settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(list->indexAt(aim).data(RunListModel::RunIDRole).toUuid(), aimedRun) << "run " << i;
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, aim);
    ASSERT_EQ(vm.history().selectedRunID(), aimedRun) << "the click chose the row it was aimed at";
    ASSERT_TRUE(vm.history().isSelectionChosen());

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(list->viewport(), &leave);
    const QRect chosen = list->visualRect(list->indexAt(aim));
    for (int i = 0; i < 5; ++i) {
        announcedRun(0.3 - 0.05 * i);
        settle();
        QCoreApplication::processEvents();
        const QModelIndex now = view->runListModel()->index(view->runListModel()->rowOf(aimedRun));
        EXPECT_EQ(list->visualRect(now), chosen) << "run " << i;
    }
}

// Two runs show as two rows, without a scroll bar's arrows beside them.
TEST_F(DrawerFixture, AShortListShowsNoScrollBar)
{
    storedRun(1000);
    storedRun(999);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    QCoreApplication::processEvents();
    ASSERT_EQ(view->runListModel()->runCount(), 2);
    EXPECT_FALSE(view->runList()->verticalScrollBar()->isVisible());
    EXPECT_TRUE(view->grab().save(screensDir() + "/drawer-two-runs.png"));
}

// "Load more..." stays where it was seen while rows come and go above it: a
// run stored elsewhere that joins at its place between the rows in view (not
// above them) leaves it in place, and so does the row that goes again.
TEST_F(DrawerFixture, LoadMoreStaysWhereItWasSeen)
{
    for (int i = 0; i < WorkflowViewModel::kPageSize + 5; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunListModel* rows = view->runListModel();
    RunListView* list = view->runList();
    list->scrollToBottom();
    QCoreApplication::processEvents();
    const QRect loadMore = view->loadMoreButton()->geometry();
    ASSERT_TRUE(list->viewport()->rect().contains(loadMore));
    // Between the last two rows on show.
    const double newest = 1000 - (WorkflowViewModel::kPageSize + 5 - 1);
    const double between = newest + (WorkflowViewModel::kPageSize - 2) + 0.5;
    const ExecutionRun joined = announcedRun(between);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->rowOf(joined.id) >= 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_GT(rows->rowOf(joined.id), list->indexAt(QPoint(1, 1)).row()) << "below the top row in view";
    EXPECT_EQ(view->loadMoreButton()->geometry(), loadMore) << "a row in between";

    QList<ExecutionRun> without = vm.history().runs();
    without.removeAt(rows->rowOf(joined.id));
    vm.history().setRuns(without);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->loadMoreButton()->geometry(), loadMore) << "the row gone again";
    QTest::mouseClick(view->loadMoreButton(), Qt::LeftButton);
    EXPECT_TRUE(vm.history().isLoading()) << "the click reaches Load more";
    settle();
}

// A run stored elsewhere joining the list costs its own row: the rows that
// did not change are not drawn again, and the run on show in the detail
// pane, unchanged, is not laid out again.
TEST_F(DrawerFixture, ARunJoiningRedrawsOnlyWhatChanged)
{
    for (int i = 0; i < 20; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    bound.expanded = true;
    auto view = drawer(vm);
    RunListModel* rows = view->runListModel();
    vm.history().selectRun(vm.history().runs()[3].id);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    QSignalSpy logResets(view->detailPane()->storedLog()->model(), &QAbstractItemModel::modelReset);

    const ExecutionRun joined = announcedRun(1);
    settle();
    ASSERT_EQ(rows->rowOf(joined.id), 0);
    int redrawn = 0;
    for (const QList<QVariant>& signal : changed)
        redrawn += signal[1].toModelIndex().row() - signal[0].toModelIndex().row() + 1;
    EXPECT_LE(redrawn, 1) << "the rows that stayed as they were";
    EXPECT_EQ(logResets.count(), 0) << "the chosen run's log";
}
