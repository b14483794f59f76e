// The editor with its run drawer, and the run widgets, rendered offscreen to
// PNG: the drawer open on a stored run, streaming a live log mid-line, and
// collapsed; pipeline dots in four sizes, a sparkline and a glowing card.
#include "editorfixture.h"

#include "catalog/nodetyperegistry.h"
#include "platform/reducemotionprovider.h"
#include "ui/common/glasscard.h"
#include "ui/drawer/executiondrawerview.h"
#include "ui/drawer/rundetailpane.h"
#include "ui/editorscreen/contentview.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/runs/pipelinedotsview.h"
#include "ui/runs/runningglowoverlay.h"
#include "ui/runs/runsparklineview.h"
#include "ui/runs/terminallogview.h"

#include "support/screenprobe.h"
#include "support/screensdir.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

struct DrawerScreens : EditorFixture {
    ~DrawerScreens() override
    {
        if (view)
            view->presenter().stop();
        view.reset();
    }

    // Trigger → template → (a long delay) → log, laid out left to right.
    Workflow* flow(bool pause)
    {
        QStringList types{"trigger.input", "transformer.template"};
        if (pause)
            types << "action.delay";
        types << "utility.log";
        Workflow* f = addFlow(pause ? "Watch Downloads" : "Rename Invoices", types);
        QList<WorkflowNodePtr> nodes = f->nodes().values();
        std::sort(nodes.begin(), nodes.end(), [](auto& a, auto& b) { return a->position().x() < b->position().x(); });
        for (int i = 1; i < nodes.size(); ++i) {
            const auto from = f->types().definition(nodes[i - 1]->typeID());
            const auto to = f->types().definition(nodes[i]->typeID());
            f->addConnection(nodes[i - 1]->id(), from->outlets().first().id, nodes[i]->id(), to->inlets().first().id);
        }
        for (const WorkflowNodePtr& node : nodes)
            if (node->typeID() == "action.delay")
                node->setConfigValue("seconds", AnyCodable(30.0));
        return f;
    }

    ContentView& screen(Workflow* f)
    {
        view = std::make_unique<ContentView>(*f, router, home, dependencies());
        view->resize(1100, 720);
        view->show();
        return *view;
    }

    std::unique_ptr<ContentView> view;
};

}  // namespace

TEST_F(DrawerScreens, EditorWithItsRunDrawer)
{
    const QString dir = screensDir();
    ContentView& stored = screen(flow(false));
    WorkflowViewModel& vm = stored.presenter().workflowVM();
    vm.run(std::nullopt, Payload{{"fileName", PayloadValue::string("invoice-2026-03.pdf")},
                                 {"apiKey", PayloadValue::string("sk-live-0123456789")}}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.session().isRunning(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !vm.history().isLoading(); }, 10000));
    EXPECT_TRUE(stored.presenter().isDrawerExpanded()) << "a run opens the drawer while Open on run is on";
    ASSERT_TRUE(vm.history().selectedRun());
    EXPECT_EQ(stored.drawer()->detailPane()->currentLogArea(), stored.drawer()->detailPane()->storedLog());
    // The drawer's content row has taken the height it is given.
    QWidget* drawerContent = stored.drawer()->content();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return drawerContent->isVisible() && drawerContent->height() > 0
                   && drawerContent->height() == int(std::lround(stored.drawer()->contentHeight()));
        },
        5000));
    const QImage open = stored.grab().toImage();
    EXPECT_TRUE(open.save(dir + "/drawer-stored.png"));
    // The stored run's log is written in the drawer.
    QWidget& storedLog = *stored.drawer()->detailPane()->storedLog();
    ASSERT_TRUE(storedLog.isVisible());
    EXPECT_GT(screenprobe::inkPixels(open, screenprobe::rectOf(open, stored, storedLog), 40), 300);

    stored.presenter().setDrawerExpanded(false);
    EXPECT_EQ(stored.drawer()->contentHeight(), 0);
    QCoreApplication::processEvents();   // the canvas takes the room back
    const QImage collapsed = stored.grab().toImage();
    EXPECT_TRUE(collapsed.save(dir + "/drawer-collapsed.png"));
    // Where the log stood, the canvas shows again.
    const QRect logArea = screenprobe::rectOf(open, stored, storedLog);
    EXPECT_FALSE(drawerContent->isVisible() && drawerContent->height() > 0);
    EXPECT_NE(collapsed.copy(logArea), open.copy(logArea));
    EXPECT_LT(screenprobe::inkPixels(collapsed, logArea, 40), screenprobe::inkPixels(open, logArea, 40));
    view.reset();

    // A run waiting out a long delay while its other branch failed: the
    // failed node's record and the node passed over after it reach the live
    // log as they happen and are typed out; one is caught mid-line.
    Workflow* watching = flow(true);
    const auto input = std::find_if(watching->nodes().cbegin(), watching->nodes().cend(),
                                    [](const WorkflowNodePtr& n) { return n->typeID() == "trigger.input"; });
    const WorkflowNodePtr move = watching->addNode("action.move_file", QPointF(520, 300));
    const WorkflowNodePtr notify = watching->addNode("action.notification", QPointF(780, 300));
    const auto outlet = [&](const WorkflowNodePtr& n) { return watching->types().definition(n->typeID())->outlets().first().id; };
    const auto inlet = [&](const WorkflowNodePtr& n) { return watching->types().definition(n->typeID())->inlets().first().id; };
    watching->addConnection((*input)->id(), outlet(*input), move->id(), inlet(move));
    watching->addConnection(move->id(), outlet(move), notify->id(), inlet(notify));
    ContentView& live = screen(watching);
    WorkflowViewModel& running = live.presenter().workflowVM();
    running.run(std::nullopt, Payload{{"path", PayloadValue::string("/home/ada/Downloads/report.csv")},
                                      {"Authorization", PayloadValue::string("Bearer abcdefghijklmnop")}}, false);
    ASSERT_TRUE(running.session().liveLog());
    LiveTerminalLog& log = *running.session().liveLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.rowCount() >= 5; }, 20000)) << "the failed branch's records";
    for (int pass = 0; pass < 400; ++pass) {
        if (!log.streamingLines().isEmpty() && log.streamingLines().first().revealedCount >= 40
            && !log.streamingLines().first().isComplete())
            break;
        scheduler.advance(pass == 0 ? 0 : LiveTerminalLog::kTickSeconds);
    }
    EXPECT_TRUE(running.session().isRunning()) << "still waiting out the delay";
    scheduler.advance(StreamingTerminalLogView::kScrollSeconds);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return live.drawer()->detailPane()->currentLogArea() == live.drawer()->detailPane()->liveLog(); }, 5000));
    const QImage streaming = live.grab().toImage();
    EXPECT_TRUE(streaming.save(dir + "/drawer-streaming.png"));
    // The live log's lines, the one being typed too, are written.
    QWidget& liveLog = *live.drawer()->detailPane()->liveLog();
    EXPECT_TRUE(liveLog.isVisible());
    EXPECT_GT(screenprobe::inkPixels(streaming, screenprobe::rectOf(streaming, live, liveLog), 40), 300);
    live.presenter().stop();
}

TEST_F(DrawerScreens, RunWidgets)
{
    FixedReduceMotionProvider motion(false);
    Workflow* f = addFlow("Twenty Steps", QStringList(14, "transformer.template") << "trigger.input" << "utility.log"
                                                                                  << "action.notification");
    QWidget strip;
    strip.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&strip);
    QList<PipelineDotsView*> dots;
    for (auto size : {PipelineDots::Size::Strip, PipelineDots::Size::Card, PipelineDots::Size::Table,
                      PipelineDots::Size::Menu}) {
        auto* row = new QHBoxLayout;
        auto* view = new PipelineDotsView(*f, size, services.runs(), f->types(), motion,
                                          UiClock{[] { return 0.35; }, &scheduler});
        dots << view;
        row->addWidget(view);
        row->addStretch(1);
        column->addLayout(row);
    }
    dots[1]->setRunning(true);
    RunSparkline sparkline({{"completed", {}, {}}, {"failed", {}, {}}, {"completed", {}, {}}, {"running", {}, {}},
                            {"completed", {}, {}}, {"completed", {}, {}}, {"cancelled", {}, {}}, {"completed", {}, {}}},
                           10);
    column->addWidget(new RunSparklineView(sparkline));
    auto* card = new GlassCard(12);
    card->setFixedSize(260, 110);
    auto* title = new QLabel("Watch Downloads", card);
    title->move(24, 24);
    auto* glow = new RunningGlowOverlay(card, 12, motion);
    column->addWidget(card);
    strip.resize(320, 260);
    strip.show();
    QCoreApplication::processEvents();
    const QImage still = strip.grab().toImage();
    glow->setRunning(true);
    glow->animation()->setCurrentTime(RunningGlowOverlay::kHalfCycleMs);
    const QImage shown = strip.grab().toImage();
    EXPECT_TRUE(shown.save(screensDir() + "/drawer-widgets.png"));
    // Each row of dots, the sparkline and the card's title are drawn...
    for (PipelineDotsView* row : dots)
        EXPECT_GT(screenprobe::inkPixels(shown, screenprobe::rectOf(shown, strip, *row), 30), 10);
    QWidget* line = strip.findChild<RunSparklineView*>();
    ASSERT_TRUE(line);
    EXPECT_GT(screenprobe::inkPixels(shown, screenprobe::rectOf(shown, strip, *line), 30), 10);
    EXPECT_GT(screenprobe::inkPixels(shown, screenprobe::rectOf(shown, strip, *title), 40), 20);
    // ...and the running card glows where the still one did not.
    const QRect cardArea = screenprobe::rectOf(shown, strip, *card);
    EXPECT_NE(shown.copy(cardArea), still.copy(cardArea)) << "the running card glows";
}
