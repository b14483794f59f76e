#include "ai/aiprovidermanager.h"
#include "catalog/nodetypeids.h"
#include "app/appservices.h"
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"
#include "model/runferrowispspec.h"
#include "model/workflow.h"
#include "store/executionstore.h"
#include "triggers/triggercoordinator.h"
#include "ui/canvas/canvaspreviewcontroller.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/runspecconfigvalue.h"
#include "ui/canvas/workflowcanvasview.h"
#include "ui/common/approuter.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/editorscreen/contentview.h"
#include "ui/editorscreen/editorheaderbar.h"
#include "ui/editorscreen/editorpresenter.h"
#include "ui/inspector/nodeinspectorview.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/sidebar/flowswitcherview.h"
#include "support/fakeportal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Adds a schedule trigger wired to a log to `flow`; the trigger's id, or a
// null one when the wire was refused.
QUuid addScheduleToLog(Workflow& flow)
{
    const QUuid trigger = flow.addNode(QStringLiteral("trigger.schedule"), QPointF(0, 0))->id();
    const QUuid log = flow.addNode(QStringLiteral("utility.log"), QPointF(240, 0))->id();
    if (!flow.addConnection(trigger, QStringLiteral("outlet_output"), log, QStringLiteral("inlet_input")))
        return {};
    return trigger;
}

// The application under the test flag with one window and its library
// loaded.
struct FlowEditorTest : ::testing::Test {
    FlowEditorTest()
    {
        app.start();
        window = app.newMainWindow();
        EXPECT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    }
    ~FlowEditorTest() override { window->close(); }

    // The flow `sample` as the library holds it once imported.
    Workflow* imported(const Workflow& sample)
    {
        app.homeVM().import().importWorkflows({sample.snapshot()});
        return app.homeVM().workflow(sample.id());
    }

    FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
    MainWindow* window = nullptr;
};

}  // namespace

// An open flow has an editor model, and the trigger coordinator runs the
// flow's fires through it while it is open.
TEST_F(FlowEditorTest, TheCoordinatorRunsAnOpenFlowThroughItsEditor)
{
    Workflow sample(QUuid::createUuid(), QStringLiteral("Fired"));
    const QUuid trigger = addScheduleToLog(sample);
    ASSERT_FALSE(trigger.isNull());
    Workflow* flow = imported(sample);
    ASSERT_TRUE(flow);

    app.router().open(flow);
    WorkflowViewModel* model = window->flowModel();
    ASSERT_TRUE(model);
    TriggerCoordinator& coordinator = app.services().coordinator();
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), model);

    coordinator.handleTriggerFired(flow->id(), std::shared_ptr<Workflow>(std::shared_ptr<void>(), flow), trigger,
                                   Payload{{"source", PayloadValue::string("test")}});
    EXPECT_TRUE(model->session().isRunning() || model->history().lastRun().has_value());
    ASSERT_TRUE(waitUntil([&] { return !model->session().isRunning() && model->history().lastRun() && model->history().lastRun()->endTime; }));
    EXPECT_TRUE(model->history().lastRun()->nodeResults.contains(trigger));

    app.router().goHome();
    EXPECT_FALSE(window->flowModel());
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), nullptr);
}

// Every fire of an open flow becomes a stored run: a burst while the editor
// runs (one live, a few queued, the rest at once elsewhere), then Back in the
// middle of it, leaves one row per fire and nothing running.
TEST_F(FlowEditorTest, EveryFireOfAnOpenFlowIsStoredAfterBack)
{
    Workflow sample(QUuid::createUuid(), QStringLiteral("Burst"));
    const QUuid trigger = addScheduleToLog(sample);
    ASSERT_FALSE(trigger.isNull());
    Workflow* flow = imported(sample);
    ASSERT_TRUE(flow);
    app.router().open(flow);
    WorkflowViewModel* model = window->flowModel();
    ASSERT_TRUE(model);

    constexpr int kFires = 10;
    const std::shared_ptr<Workflow> fired(std::shared_ptr<void>(), flow);
    for (int n = 0; n < kFires; ++n) {
        app.services().coordinator().handleTriggerFired(flow->id(), fired, trigger,
                                                        Payload{{"n", PayloadValue::number(n)}});
    }
    EXPECT_TRUE(model->session().isRunning());
    EXPECT_FALSE(model->session().pendingTriggers().isEmpty());
    app.router().goHome();
    ASSERT_FALSE(window->flowModel());

    ExecutionStore& executions = app.services().executions();
    const auto stored = [&] { return executions.runs(flow->id(), 100, 0).value_or(QList<ExecutionRunSummary>()); };
    EXPECT_TRUE(waitUntil([&] {
        return stored().size() == kFires && app.services().runs().activeRuns().isEmpty();
    })) << stored().size() << " of " << kFires << " stored";
    for (const ExecutionRunSummary& run : stored())
        EXPECT_EQ(run.status, QStringLiteral("completed"));
}

// Quitting while the open flow's editor runs (a live run, a few queued, the
// rest running elsewhere) waits for every run: each fire is a stored row,
// none is left running, and no run outlives the services it uses.
TEST(FlowEditorQuitTest, EveryFireOfAnOpenFlowIsStoredAtQuit)
{
    Workflow sample(QUuid::createUuid(), QStringLiteral("Quit"));
    const QUuid trigger = addScheduleToLog(sample);
    ASSERT_FALSE(trigger.isNull());
    constexpr int kFires = 10;
    {
        FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
        app.start();
        MainWindow* window = app.newMainWindow();
        ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
        app.homeVM().import().importWorkflows({sample.snapshot()});
        Workflow* flow = app.homeVM().workflow(sample.id());
        ASSERT_TRUE(flow);
        app.router().open(flow);
        WorkflowViewModel* model = window->flowModel();
        ASSERT_TRUE(model);
        const std::shared_ptr<Workflow> fired(std::shared_ptr<void>(), flow);
        for (int n = 0; n < kFires; ++n) {
            app.services().coordinator().handleTriggerFired(flow->id(), fired, trigger,
                                                            Payload{{"n", PayloadValue::number(n)}});
        }
        EXPECT_TRUE(model->session().isRunning());
        // The application goes at once, as on Quit.
    }
    const auto stored = ExecutionStore::shared().runs(sample.id(), 100, 0).value_or(QList<ExecutionRunSummary>());
    EXPECT_EQ(stored.size(), kFires);
    for (const ExecutionRunSummary& run : stored)
        EXPECT_NE(run.status, QStringLiteral("running"));
}

// Delete Flow in the editor's own menu, answered Delete: the screen that
// asked goes once its slot has returned (its question box, a child of the
// screen, with it, once), and the window is back at the library without the
// flow.
TEST_F(FlowEditorTest, DeleteFlowFromItsEditorsMenuReturnsToTheLibrary)
{
    Workflow sample(QUuid::createUuid(), QStringLiteral("Doomed"));
    ASSERT_FALSE(addScheduleToLog(sample).isNull());
    Workflow* flow = imported(sample);
    ASSERT_TRUE(flow);
    app.router().open(flow);
    ContentView* editor = window->editor();
    ASSERT_TRUE(editor);
    QPointer<ContentView> screen(editor);
    auto* header = editor->findChild<EditorHeaderBar*>();
    ASSERT_TRUE(header);
    QAction* remove = nullptr;
    for (QAction* action : header->flowMenu()->actions()) {
        if (action->text() == QStringLiteral("Delete Flow"))
            remove = action;
    }
    ASSERT_TRUE(remove);

    bool asked = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Delete")) {
                asked = true;
                button->click();
            }
        }
    });
    answer.start(10);
    remove->trigger();
    answer.stop();
    EXPECT_TRUE(asked);

    EXPECT_EQ(window->editor(), nullptr);
    EXPECT_TRUE(window->detail()->inherits("HomeView"));
    EXPECT_EQ(app.homeVM().workflow(sample.id()), nullptr);
    auto stored = app.services().store().workflow(sample.id());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(*stored);
    EXPECT_TRUE(waitUntil([&] { return screen.isNull(); }));
}

// The open flow's editor has the node inspector beside its canvas, over the
// editor's own model: it follows the canvas selection.
TEST_F(FlowEditorTest, TheInspectorBesideTheCanvasFollowsTheSelection)
{
    Workflow sample(QUuid::createUuid(), QStringLiteral("Inspected"));
    const QUuid log = sample.addNode(QStringLiteral("utility.log"), QPointF(0, 0))->id();
    Workflow* flow = imported(sample);
    ASSERT_TRUE(flow);
    app.router().open(flow);
    ASSERT_TRUE(window->editor());
    auto* inspector = qobject_cast<NodeInspectorView*>(window->editor()->inspectorPanel());
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->parentWidget(), window->editor()->inspector());
    EXPECT_EQ(&inspector->model(), window->flowModel());
    EXPECT_EQ(inspector->shownKind(), InspectorTarget::Kind::Summary);
    window->flowModel()->selection().setNodeIDs({log});
    EXPECT_EQ(inspector->shownKind(), InspectorTarget::Kind::Node);
    app.router().goHome();
}

// A press on a preview card beside a sub-flow node opens that node of the
// called flow in the inspector beside the canvas; a press on the flow's own
// card brings the inspector back to it.
TEST_F(FlowEditorTest, APreviewCardOpensItsNodeInTheInspector)
{
    Workflow called(QUuid::createUuid(), QStringLiteral("Called"));
    const QUuid inner = called.addNode(QStringLiteral("utility.log"), QPointF(0, 0))->id();
    Workflow host(QUuid::createUuid(), QStringLiteral("Host"));
    const WorkflowNodePtr run = host.addNode(QStringLiteral("action.run_ferrowisp"), QPointF(0, 0));
    RunFerrowispSpec spec;
    spec.invocations.append({.id = QUuid::createUuid(), .workflowID = called.id()});
    run->setConfigValue(QStringLiteral("runSpec"), runSpecConfigValue(spec));
    ASSERT_TRUE(imported(called));
    Workflow* flow = imported(host);
    ASSERT_TRUE(flow);
    app.router().open(flow);
    ASSERT_TRUE(window->editor());
    auto* area = window->editor()->findChild<WorkflowCanvasView*>();
    ASSERT_TRUE(area);
    CanvasView* canvas = area->canvasView();
    const CanvasPreviewController* previews = area->previewController();
    ASSERT_TRUE(waitUntil([&] { return previews->cardLayers().size() == 1; }));
    const QRectF preview = previews->cardLayers().cbegin().value()->frame();
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->canvasVM()->worldToView(preview.center()).toPoint());

    auto* inspector = qobject_cast<NodeInspectorView*>(window->editor()->inspectorPanel());
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(waitUntil([&] { return inspector->shownKind() == InspectorTarget::Kind::Nested; }));
    ASSERT_TRUE(inspector->nestedPanel());
    EXPECT_EQ(window->flowModel()->sharedFlowEditTarget()->sourceNodeID, inner);

    const QRectF own = canvas->sceneSync().nodeCardLayers().value(run->id())->frame();
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, canvas->canvasVM()->worldToView(own.center()).toPoint());
    EXPECT_EQ(inspector->shownKind(), InspectorTarget::Kind::Node);
    app.router().goHome();
}

// A called flow shown in a preview card of its caller and the same flow in
// its own editor are one object. An edit made in the card is what "View
// Flow" and the flow switcher open, and leaving that editor keeps it; an edit
// made in the flow's editor is what a card showing the flow shows.
TEST_F(FlowEditorTest, APreviewCardsEditIsWhatTheCalledFlowsEditorShowsAndKeeps)
{
    Workflow called(QUuid::createUuid(), QStringLiteral("Called"));
    const QUuid inner = called.addNode(NodeTypeID::actionDelay, QPointF(0, 0))->id();
    called.node(inner)->setConfigValue(QStringLiteral("seconds"), 42);
    Workflow host(QUuid::createUuid(), QStringLiteral("Host"));
    const WorkflowNodePtr run = host.addNode(QStringLiteral("action.run_ferrowisp"), QPointF(0, 0));
    RunFerrowispSpec spec;
    spec.invocations.append({.id = QUuid::createUuid(), .workflowID = called.id()});
    run->setConfigValue(QStringLiteral("runSpec"), runSpecConfigValue(spec));
    ASSERT_TRUE(imported(called));
    Workflow* hostFlow = imported(host);
    ASSERT_TRUE(hostFlow);
    const QUuid calledID = called.id();
    PreviewFlowCache& cache = app.services().previewCache();
    const auto seconds = [&](const Workflow& flow) {
        return flow.node(inner) ? flow.node(inner)->config().value(QStringLiteral("seconds")) : AnyCodable();
    };
    const auto storedSeconds = [&] {
        auto flow = app.services().store().workflow(calledID);
        return flow && *flow ? seconds(**flow) : AnyCodable();
    };
    // Opens the host, clicks the called flow's card in its preview and sets
    // the node's field there; the card's save has landed on return.
    const auto editInCard = [&](int value) -> WorkflowCanvasView* {
        app.router().open(hostFlow);
        auto* area = window->editor() ? window->editor()->findChild<WorkflowCanvasView*>() : nullptr;
        if (!area)
            return nullptr;
        const CanvasPreviewController* previews = area->previewController();
        if (!waitUntil([&] { return previews->cardLayers().size() == 1; }))
            return nullptr;
        CanvasView* canvas = area->canvasView();
        const QRectF card = previews->cardLayers().cbegin().value()->frame();
        QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {},
                          canvas->canvasVM()->worldToView(card.center()).toPoint());
        if (!waitUntil([&] { return window->flowModel()->sharedFlowEditVM() != nullptr; }))
            return nullptr;
        WorkflowViewModel* cardModel = window->flowModel()->sharedFlowEditVM();
        cardModel->updateNodeConfig(inner, QStringLiteral("seconds"), value);
        cache.flushPendingSave(calledID);
        cache.waitForSaves();
        EXPECT_EQ(storedSeconds(), AnyCodable(value));
        return area;
    };

    // "View Flow" on the card, then Back.
    WorkflowCanvasView* area = editInCard(4321);
    ASSERT_TRUE(area);
    emit area->jumpToFlowRequested(calledID);
    ASSERT_TRUE(waitUntil([&] { return window->flowModel() && window->flowModel()->workflow().id() == calledID; }));
    EXPECT_EQ(seconds(window->flowModel()->workflow()), AnyCodable(4321));
    window->editor()->presenter().goBack();
    ASSERT_TRUE(window->flowModel());
    EXPECT_EQ(window->flowModel()->workflow().id(), hostFlow->id());
    EXPECT_EQ(storedSeconds(), AnyCodable(4321));

    // The flow switcher, then Back to Home.
    ASSERT_TRUE(editInCard(5555));
    auto* switcher = window->findChild<FlowSwitcherView*>();
    ASSERT_TRUE(switcher);
    switcher->setShowPopover(true);
    ASSERT_TRUE(switcher->rowButton(calledID));
    switcher->rowButton(calledID)->click();
    ASSERT_TRUE(waitUntil([&] { return window->flowModel() && window->flowModel()->workflow().id() == calledID; }));
    EXPECT_EQ(seconds(window->flowModel()->workflow()), AnyCodable(5555));
    app.router().goHome();
    EXPECT_EQ(storedSeconds(), AnyCodable(5555));
    EXPECT_EQ(seconds(*app.homeVM().workflow(calledID)), AnyCodable(5555));

    // The other way: an edit in the called flow's editor while a card shows
    // the flow (another window's canvas holds it) is what the card shows.
    const std::shared_ptr<Workflow> card = cache.workflow(calledID);
    ASSERT_TRUE(card);
    app.router().open(app.homeVM().workflow(calledID));
    ASSERT_TRUE(window->flowModel());
    window->flowModel()->updateNodeConfig(inner, QStringLiteral("seconds"), 777);
    app.router().goHome();
    EXPECT_EQ(seconds(*card), AnyCodable(777));
    EXPECT_EQ(storedSeconds(), AnyCodable(777));
    cache.release(calledID);
}

// The editor reads the application's provider list, in a test run the
// session's own that the settings edit: the flow builder is offered once it
// has a default provider, while the flow is open.
TEST_F(FlowEditorTest, TheEditorFollowsTheApplicationsProviderList)
{
    Workflow sample(QUuid::createUuid(), QStringLiteral("Built"));
    sample.addNode(QStringLiteral("utility.log"), QPointF(0, 0));
    Workflow* flow = imported(sample);
    ASSERT_TRUE(flow);
    app.router().open(flow);
    ASSERT_TRUE(window->editor());
    const EditorPresenter& presenter = window->editor()->presenter();
    EXPECT_FALSE(presenter.showsBuilderCapsule()) << "no provider yet";

    app.providers().addProvider(AIProviderConfig{.id = QUuid::createUuid(),
                                                 .name = QStringLiteral("Local"),
                                                 .type = AIProviderType::ollama,
                                                 .baseURL = QStringLiteral("http://127.0.0.1:11434"),
                                                 .defaultModel = QStringLiteral("llama3"),
                                                 .isDefault = true});
    ASSERT_TRUE(app.providers().defaultProvider());
    EXPECT_TRUE(presenter.showsBuilderCapsule());
    app.router().goHome();
}
