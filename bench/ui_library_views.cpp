// The flow library with 1,000 flows in 40 folders and their run figures,
// drawn offscreen: one search keystroke (the model's lists and the page's
// update), the first paint of the card sections and of the table, and a run
// refresh that changes one flow's figures (counted in cards repainted); the
// first runs of every flow of a library in the window, until it has settled.
#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"
#include "platform/reducemotionprovider.h"
#include "store/workflowsharer.h"
#include "support/libraryservices.h"
#include "support/threadcpu.h"
#include "ui/common/approuter.h"
#include "ui/library/clustergridview.h"
#include "ui/library/flowtableview.h"
#include "ui/library/homeview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

struct NoHandoff final : FlowFileHandoff {
    bool reveal(const QString&) override { return true; }
};

// 1,000 flows (or `count`), 25 in each folder, three nodes each (a trigger
// of one of four kinds), five runs each, one in five failed.
struct Library : BenchLibraryServices {
    explicit Library(int count = 1000)
    {
        const QString triggers[] = {NodeTypeID::triggerSchedule, NodeTypeID::triggerWebhook,
                                    NodeTypeID::triggerFileChanged, QString()};
        QList<QUuid> folderIDs;
        const int folders = std::max(1, count / 25);
        for (int f = 0; f < folders; ++f) {
            FlowFolder folder(QUuid::createUuid(), QStringLiteral("Folder %1").arg(f), FlowFolder::defaultColorHex, f,
                              QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
            (void)store.saveFolder(folder);
            folderIDs << folder.id();
        }
        QList<WorkflowSnapshot> flows;
        for (int i = 0; i < count; ++i) {
            Workflow flow(QUuid::createUuid(), QStringLiteral("Flow %1").arg(i));
            if (!triggers[i % 4].isEmpty())
                flow.addNode(triggers[i % 4], QPointF(0, 0));
            flow.addNode(NodeTypeID::actionCopyToClipboard, QPointF(200, 0));
            flow.addNode(NodeTypeID::actionCopyToClipboard, QPointF(400, 0));
            flow.setFolderID(folderIDs[i % folders]);
            flow.setEnabled(i % 3 == 0);
            flows << flow.snapshot();
        }
        (void)store.saveAll(flows);
        {
            // One session, closed before the model's worker needs the database.
            auto session = database.session();
            (void)session->execute(QStringLiteral("BEGIN"));
            for (const WorkflowSnapshot& flow : flows)
                for (int r = 0; r < 5; ++r) {
                    auto insert = session->prepare(QStringLiteral(
                        "INSERT INTO executions (id, workflow_id, start_time, status) VALUES (?1, ?2, ?3, ?4)"));
                    insert->bindId(1, QUuid::createUuid()).bindId(2, flow.id).bindDouble(3, r).bindText(
                        4, r == 0 ? QStringLiteral("failed") : QStringLiteral("success"));
                    (void)insert->run();
                }
            (void)session->execute(QStringLiteral("COMMIT"));
        }
        load();
        firstFlow = flows.first().id;
    }

    FixedReduceMotionProvider motion;
    NoHandoff handoff;
    BackgroundQueue reads{QStringLiteral("library-reads"), 2};
    LibraryEnvironment env{model, motion, uiClock, handoff, reads, NotificationCenter::defaultCenter(), imports};
    AppRouter router;
    QUuid firstFlow;
};

Library& library()
{
    static Library* shared = new Library;
    return *shared;
}

// A library of `count` flows of its own, made once for the process.
Library& libraryOf(int count)
{
    if (count == 1000)
        return library();
    static std::map<int, Library*> others;
    Library*& made = others[count];
    if (!made)
        made = new Library(count);
    return *made;
}

// The library as cards grouped by folder, shown in a 1280 × 800 window.
std::unique_ptr<HomeView> showAsCards(Library& lib)
{
    lib.model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    lib.model.lists().setViewMode(LibraryLists::ViewMode::Card);
    auto view = std::make_unique<HomeView>(lib.env, NodeTypeRegistry::shared(), lib.router, nullptr);
    view->resize(1280, 800);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

void render(QWidget& widget, const QRect& area)
{
    QPixmap target(area.size());
    widget.render(&target, QPoint(), QRegion(area));
}

// One keystroke in the search field: the model's lists for the new text and
// the page brought up to date (content choice, header, sections near the view).
void BM_SearchKeystroke(benchmark::State& state)
{
    Library& lib = library();
    lib.model.lists().setViewMode(LibraryLists::ViewMode::Card);
    lib.model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    HomeView view(lib.env, NodeTypeRegistry::shared(), lib.router, nullptr);
    view.resize(1280, 800);
    view.refreshNow();
    view.grid()->relayoutNow();
    const QString texts[] = {QStringLiteral("flow 1"), QStringLiteral("flow 12")};
    int i = 0;
    for (auto _ : state) {
        lib.model.lists().setSearchText(texts[i++ % 2]);
        view.refreshNow();
        view.grid()->relayoutNow();
        render(*view.grid(), QRect(0, 0, 1232, 800));
    }
    lib.model.lists().setSearchText(QString());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_FirstPaintCards(benchmark::State& state)
{
    Library& lib = library();
    lib.model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    for (auto _ : state) {
        ClusterGridView grid(lib.env);
        grid.resize(1232, 800);
        grid.setVisibleArea(QRect(0, 0, 1232, 800));
        grid.relayoutNow();
        render(grid, QRect(0, 0, 1232, 800));
        state.counters["cards"] = double(grid.cards().size());
    }
}
BENCHMARK(BM_FirstPaintCards)->Unit(benchmark::kMillisecond);

void BM_FirstPaintTable(benchmark::State& state)
{
    Library& lib = library();
    lib.model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    for (auto _ : state) {
        FlowTableView table(lib.env, {});
        table.resize(1232, 800);
        table.setVisibleArea(QRect(0, 0, 1232, 800));
        table.relayoutNow();
        render(table, QRect(0, 0, 1232, 800));
        state.counters["rowWidgets"] = double(table.rowWidgetCount());
    }
}
BENCHMARK(BM_FirstPaintTable)->Unit(benchmark::kMillisecond);

// The library shown as cards switched to the table: from the click on the
// Table button until the table's first screenful is drawn (the page's
// refresh, the table's layout and its row widgets near the view).
void BM_SwitchToTable(benchmark::State& state)
{
    Library& lib = libraryOf(int(state.range(0)));
    const std::unique_ptr<HomeView> shown = showAsCards(lib);
    HomeView& view = *shown;
    for (auto _ : state) {
        lib.model.lists().setViewMode(LibraryLists::ViewMode::Table);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        render(view, QRect(0, 0, 1280, 800));
        state.PauseTiming();
        if (!view.table()->isVisible() || view.table()->rowWidgetCount() == 0)
            state.SkipWithError("the table is not on show");
        state.counters["rowWidgets"] = double(view.table()->rowWidgetCount());
        lib.model.lists().setViewMode(LibraryLists::ViewMode::Card);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["flows"] = double(lib.model.workflowCount());
}
BENCHMARK(BM_SwitchToTable)->Arg(10)->Arg(200)->Arg(1000)->ArgName("flows")->Unit(benchmark::kMillisecond);

// A run refresh in which one flow gained a run: the cards that repaint.
void BM_RefreshChangingOneFlow(benchmark::State& state)
{
    Library& lib = library();
    lib.model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    ClusterGridView grid(lib.env);
    grid.resize(1232, 800);
    grid.setVisibleArea(QRect(0, 0, 1232, 800));
    grid.relayoutNow();
    grid.show();
    QCoreApplication::processEvents();
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    for (FlowCardView* card : grid.cards())
        card->installEventFilter(&counter);
    double repainted = 0;
    for (auto _ : state) {
        {
            auto session = lib.database.session();
            auto insert = session->prepare(QStringLiteral(
                "INSERT INTO executions (id, workflow_id, start_time, status) VALUES (?1, ?2, 99, 'success')"));
            insert->bindId(1, QUuid::createUuid()).bindId(2, lib.firstFlow);
            (void)insert->run();
        }
        counter.paints = 0;
        lib.model.scheduleActivityRefresh();
        // The debounce's timer, then the store worker's answer.
        QElapsedTimer wait;
        wait.start();
        while (wait.elapsed() < 700)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        lib.model.storeWorker().waitForIdle();
        QCoreApplication::processEvents();
        repainted = counter.paints;
    }
    state.counters["cardsRepainted"] = repainted;
}
BENCHMARK(BM_RefreshChangingOneFlow)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first run of each of `flows` flows, one after another as their
// triggers fire (each short, ending before the next starts), in the window showing the library as cards: each run's
// start and end as the window hears of them (the registry's change and the
// started and finished notices), until the window has settled (every flow
// has left "Running now", the run figures are read back and laid out). The
// time is until then; mainCpuMs is the main thread's own work in it,
// longestTurnMs the longest the window could not answer, and
// hiddenTableLayouts the layouts of the table the window does not show.
void BM_FirstRunsOfManyFlows(benchmark::State& state)
{
    Library& lib = libraryOf(int(state.range(0)));
    const std::unique_ptr<HomeView> shown = showAsCards(lib);
    HomeView& view = *shown;
    QList<QUuid> ids;
    for (const Workflow* flow : lib.model.workflows())
        ids << flow->id();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    const auto notice = [&](const QString& name, const QUuid& id) {
        center.post(name, nullptr, {{QStringLiteral("workflowID"), QVariant::fromValue(id)}});
    };
    // The window's answer time: a timer every 5 ms notes how late it comes.
    double longest = 0;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (sinceTick.isValid())
            longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6 - 5);
        sinceTick.start();
    });
    // Waits as the window waits, asleep until something is due.
    const auto idleFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    double cpu = 0;
    int tableLayouts = 0;
    for (auto _ : state) {
        const int tableLayoutsAtStart = view.table()->layoutCount();
        const double cpuAtStart = threadCpuMs();
        longest = 0;
        sinceTick.invalidate();
        probe.start();
        for (const QUuid& id : ids) {
            const QUuid run = lib.runs.beginRun(id);
            notice(Notifications::workflowRunStarted, id);
            QCoreApplication::processEvents();
            lib.runs.endRun(run);
            notice(Notifications::workflowRunFinished, id);
            QCoreApplication::processEvents();
        }
        // Settled: no flow left in "Running now", the figures read back and
        // what they changed laid out and drawn.
        QElapsedTimer settling;
        settling.start();
        while ((!lib.model.runningIDs().isEmpty() || lib.model.storeWorker().pendingCount() > 0)
               && settling.elapsed() < 30000)
            idleFor(20);
        // And a second more for what the last changes scheduled.
        idleFor(1000);
        probe.stop();
        cpu = threadCpuMs() - cpuAtStart;
        tableLayouts = view.table()->layoutCount() - tableLayoutsAtStart;
    }
    state.counters["mainCpuMs"] = cpu;
    // The table behind the cards, which the window does not show.
    state.counters["hiddenTableLayouts"] = tableLayouts;
    state.counters["longestTurnMs"] = longest;
    state.counters["flows"] = double(ids.size());
}
BENCHMARK(BM_FirstRunsOfManyFlows)->Arg(30)->Arg(100)->Arg(300)->ArgName("flows")->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
