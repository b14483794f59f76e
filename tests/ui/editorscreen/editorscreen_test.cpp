// The flow editor screen's widgets, offscreen: toolbar, zoom chip, banners,
// queued events, header, note colours and the inspector handle.
#include "editorfixture.h"

#include "catalog/nodetypeids.h"
#include "model/runferrowispspec.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"
#include "ui/canvas/canvasview.h"
#include "ui/common/copytoastmanager.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowuistate.h"
#include "ui/drawer/executiondrawerview.h"
#include "ui/editorscreen/contentview.h"
#include "ui/editorscreen/editorheaderbar.h"
#include "ui/editorscreen/editoroverlays.h"
#include "ui/editorscreen/notecolorpicker.h"

#include "support/fakeportal.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "support/screenspalette.h"
#include "ui/common/canvaspalette.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QKeySequence>
#include <QLineEdit>
#include <QFontMetrics>
#include <QMimeData>
#include <QPushButton>
#include <QPointer>
#include <QShortcut>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QToolButton>

#include <functional>

namespace {

struct ScreenFixture : EditorFixture {
    ~ScreenFixture() override
    {
        if (view)
            view->presenter().stop();
        view.reset();
    }

    ContentView& screen(Workflow* flow, QSize size = QSize(1100, 700))
    {
        view = std::make_unique<ContentView>(*flow, router, home, dependencies());
        view->resize(size);
        view->show();
        return *view;
    }
    EditorToolbar& toolbar() { return *view->canvasArea()->toolbar(); }

    // A flow whose input trigger (its id in `trigger`) is wired to a delay of
    // a minute, so that a run stays live until it is stopped; null when the
    // wire was refused.
    Workflow* addMinuteDelayFlow(const QString& name, QUuid& trigger)
    {
        Workflow* flow = addFlow(name, {QStringLiteral("trigger.input"), QStringLiteral("action.delay")});
        QUuid delay;
        for (const auto& node : flow->nodes()) {
            if (node->typeID() == QStringLiteral("action.delay")) {
                delay = node->id();
                node->setConfigValue(QStringLiteral("seconds"), 60.0);
            } else {
                trigger = node->id();
            }
        }
        if (!flow->addConnection(trigger, QStringLiteral("outlet_output"), delay, QStringLiteral("inlet_input")))
            return nullptr;
        return flow;
    }

    std::unique_ptr<ContentView> view;
};

}  // namespace

TEST_F(ScreenFixture, ToolbarFollowsTheSelection)
{
    Workflow* flow = addFlow(QStringLiteral("Toolbar"), {QStringLiteral("trigger.input"), QStringLiteral("note"),
                                                         QStringLiteral("note"), QStringLiteral("utility.log")});
    const QList<QUuid> ids = flow->nodes().keys();
    QUuid trigger, log;
    QList<QUuid> notes;
    for (const QUuid& id : ids) {
        const QString type = flow->node(id)->typeID();
        if (type == QStringLiteral("note"))
            notes << id;
        else if (type == QStringLiteral("trigger.input"))
            trigger = id;
        else
            log = id;
    }
    const auto connection = flow->addConnection(trigger, QStringLiteral("outlet_output"), log, QStringLiteral("inlet_input"));
    ASSERT_TRUE(connection);
    ContentView& view = screen(flow);
    WorkflowViewModel& model = view.presenter().workflowVM();

    struct Case {
        const char* name;
        QSet<QUuid> nodes;
        QSet<QUuid> connections;
        bool deleteEnabled;
        bool picker;
    };
    for (const Case& c : {Case{"nothing", {}, {}, false, false},
                          Case{"a connection", {}, {connection->id}, true, false},
                          Case{"one note", {notes[0]}, {}, true, true},
                          Case{"two notes", {notes[0], notes[1]}, {}, true, false},
                          Case{"a note and a log", {notes[0], log}, {}, true, false},
                          Case{"one log", {log}, {}, true, false}}) {
        SCOPED_TRACE(c.name);
        model.selection().setNodeIDs(c.nodes);
        model.selection().setConnectionIDs(c.connections);
        EXPECT_EQ(toolbar().deleteButton()->isEnabled(), c.deleteEnabled);
        EXPECT_EQ(toolbar().notePicker() != nullptr && toolbar().notePicker()->isVisibleTo(&toolbar()), c.picker);
        EXPECT_EQ(toolbar().noteSeparator()->isVisibleTo(&toolbar()), c.picker);
    }
    EXPECT_TRUE(toolbar().runButton()->isVisibleTo(&toolbar()));
    EXPECT_FALSE(toolbar().stopButton()->isVisibleTo(&toolbar()));

    // A node and a connection: one click removes both.
    model.selection().setNodeIDs({notes[1]});
    model.selection().setConnectionIDs({connection->id});
    QTest::mouseClick(toolbar().deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(flow->nodes().contains(notes[1]));
    EXPECT_TRUE(flow->connections().isEmpty());
    EXPECT_FALSE(toolbar().deleteButton()->isEnabled());
    model.undoManager().undo(*flow);
    EXPECT_TRUE(flow->nodes().contains(notes[1])) << "the toolbar's delete is one undo step too";
    EXPECT_EQ(flow->connections().keys(), QList<QUuid>{connection->id});
}

TEST_F(ScreenFixture, RunAndStopSwapWithTheirShortcuts)
{
    QUuid trigger;
    Workflow* flow = addMinuteDelayFlow(QStringLiteral("Slow"), trigger);
    ASSERT_TRUE(flow);
    ContentView& view = screen(flow);
    WorkflowViewModel& model = view.presenter().workflowVM();
    // Stop's shortcut belongs to its button, so it works only while the
    // button is in the toolbar (a hidden button's shortcut does not fire);
    // Ctrl+R is the toolbar's (below).
    EXPECT_EQ(toolbar().runShortcut()->key(), QKeySequence(QStringLiteral("Ctrl+R")));
    EXPECT_EQ(toolbar().stopButton()->shortcut(), QKeySequence(QStringLiteral("Ctrl+.")));
    EXPECT_EQ(toolbar().runButton()->toolTip(), QStringLiteral("Run (Ctrl+R)"));
    EXPECT_EQ(toolbar().stopButton()->toolTip(), QStringLiteral("Stop (Ctrl+.)"));

    QTest::mouseClick(toolbar().runButton(), Qt::LeftButton);
    ASSERT_TRUE(model.session().isRunning()) << model.lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(toolbar().runButton()->isVisibleTo(&toolbar()));
    EXPECT_TRUE(toolbar().stopButton()->isVisibleTo(&toolbar()));
    QTest::mouseClick(toolbar().stopButton(), Qt::LeftButton);
    EXPECT_FALSE(model.session().isRunning());
    EXPECT_TRUE(toolbar().runButton()->isVisibleTo(&toolbar()));
    EXPECT_FALSE(toolbar().stopButton()->isVisibleTo(&toolbar()));

    // A run refused for its validation shows as a banner, not in the toolbar.
    flow->removeConnection(flow->connections().firstKey());
    view.presenter().runFlow();
    EXPECT_FALSE(model.session().isRunning());
}

// Under a stream of runs the shared spot does not flip between Run and Stop:
// a lone run gives Run back as it ends, but runs following one another keep
// Stop between them until none has come for the hold time. A press acts on
// what was shown when it was pressed: the button held down stays until it
// is let go, and Stop pressed then starts nothing.
TEST_F(ScreenFixture, StopHoldsItsPlaceBetweenTheRunsOfAStream)
{
    QUuid trigger;
    Workflow* flow = addMinuteDelayFlow(QStringLiteral("Stream"), trigger);
    ASSERT_TRUE(flow);
    ContentView& view = screen(flow);
    RunSession& session = view.presenter().workflowVM().session();
    RunRegistry& runs = services.runs();
    const auto shows = [&](bool stop) {
        return toolbar().stopButton()->isVisibleTo(&toolbar()) == stop
               && toolbar().runButton()->isVisibleTo(&toolbar()) == !stop;
    };

    QUuid entry = runs.beginRun(flow->id());
    ASSERT_TRUE(session.isMirroringExternalRun());
    EXPECT_TRUE(shows(true));
    runs.endRun(entry);
    EXPECT_TRUE(shows(false)) << "a lone run";

    for (int i = 0; i < 5; ++i) {
        scheduler.advance(0.05);
        entry = runs.beginRun(flow->id());
        EXPECT_TRUE(shows(true)) << i;
        scheduler.advance(0.04);
        runs.endRun(entry);
        EXPECT_FALSE(session.isRunning());
        EXPECT_TRUE(shows(true)) << "between the runs of a stream " << i;
    }
    scheduler.advance(EditorPresenter::kStopHold - 0.01);
    EXPECT_TRUE(shows(true));
    scheduler.advance(0.02);
    EXPECT_TRUE(shows(false)) << "the stream is over";

    scheduler.advance(10);
    entry = runs.beginRun(flow->id());
    QTest::mousePress(toolbar().stopButton(), Qt::LeftButton);
    runs.endRun(entry);
    EXPECT_TRUE(shows(true)) << "the pressed button stays under the pointer";
    QTest::mouseRelease(toolbar().stopButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(session.isRunning()) << "Stop started nothing";
    EXPECT_TRUE(session.pendingTriggers().isEmpty());
    EXPECT_TRUE(shows(false));
}

// A run of the flow still going when the editor opens (started before the
// user left it, or by a trigger) is followed, so Stop shows in Run's place.
// Ctrl+R then asks for a run, which waits behind the followed one and shows
// in the queue; during the editor's own run the key does nothing, as the
// hidden Run button would.
TEST_F(ScreenFixture, CtrlRQueuesARunBehindARunTheEditorFollows)
{
    QUuid trigger;
    Workflow* flow = addMinuteDelayFlow(QStringLiteral("Followed"), trigger);
    ASSERT_TRUE(flow);
    const QUuid followed = services.runs().beginRun(flow->id());
    ContentView& view = screen(flow);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EditorPresenter& presenter = view.presenter();
    RunSession& session = presenter.workflowVM().session();
    ASSERT_TRUE(session.isMirroringExternalRun());
    EXPECT_FALSE(toolbar().runButton()->isVisibleTo(&toolbar()));

    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
    ASSERT_EQ(session.pendingTriggers().size(), 1);
    ASSERT_TRUE(presenter.queueView());
    EXPECT_EQ(presenter.queueView()->header, "Queued: 1");
    EXPECT_FALSE(session.ownsLiveRun());

    // The followed run ends; the queued run starts after the pause.
    services.runs().endRun(followed);
    scheduler.advance(RunSession::kQueuedEventPause);
    EXPECT_TRUE(session.ownsLiveRun());
    EXPECT_TRUE(session.pendingTriggers().isEmpty());

    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(session.pendingTriggers().isEmpty());
    EXPECT_TRUE(session.ownsLiveRun());

    // Once at rest, the key runs as the button does.
    presenter.stop();
    ASSERT_FALSE(session.isRunning());
    QTest::keyClick(&view, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(session.ownsLiveRun());
}

TEST_F(ScreenFixture, ZoomButtonsClampAndTheChipReads)
{
    ContentView& view = screen(addFlow(QStringLiteral("Zoom"), {QStringLiteral("trigger.input")}));
    CanvasViewModel& canvas = view.presenter().canvasVM();
    QLabel* chip = view.canvasArea()->indicators()->zoomChip();

    canvas.setScale(0.2);
    QTest::mouseClick(toolbar().zoomOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas.scale(), 0.15);
    QTest::mouseClick(toolbar().zoomOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas.scale(), 0.15);
    EXPECT_EQ(chip->text(), QStringLiteral("15%"));
    canvas.setScale(3.9);
    QTest::mouseClick(toolbar().zoomInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(canvas.scale(), 4.0);
    EXPECT_EQ(chip->text(), QStringLiteral("400%"));
    canvas.setScale(1.0);
    EXPECT_EQ(chip->text(), QStringLiteral("100%"));
    for (const auto& [scale, text] : {std::pair{0.125, "13%"}, std::pair{0.994, "99%"}, std::pair{2.345, "235%"}})
        EXPECT_EQ(EditorPresenter::zoomChipText(scale), QString::fromUtf8(text)) << scale;
}

// The items over the canvas show their whole text at the right edge, and the
// header shows a flow's whole name when it has the room.
TEST_F(ScreenFixture, OverlayTextsShowWholeFromTheFirstPaint)
{
    const QString longName = QStringLiteral("Invoices from Downloads");
    Workflow* flow = addFlow(longName, {QStringLiteral("trigger.input"), QStringLiteral("utility.log")});
    QUuid trigger, log;
    for (const auto& node : flow->nodes())
        (node->typeID() == QStringLiteral("trigger.input") ? trigger : log) = node->id();
    ASSERT_TRUE(flow->addConnection(trigger, QStringLiteral("outlet_output"), log, QStringLiteral("inlet_input")));
    WorkflowUIState stored(flow->id(), preferences);
    stored.setCanvasScale(0.85);
    stored.setCanvasOffsetX(40);
    stored.save();
    ContentView& view = screen(flow);
    RunIndicators& indicators = *view.canvasArea()->indicators();
    EXPECT_DOUBLE_EQ(view.presenter().canvasVM().scale(), 0.85);
    EXPECT_EQ(indicators.zoomChip()->text(), QStringLiteral("85%")) << "the stored camera, not the default";

    QLineEdit* name = view.header()->nameField();
    EXPECT_GE(name->width(), QFontMetrics(name->font()).horizontalAdvance(longName) + 8) << "room for the whole name";

    WorkflowViewModel& model = view.presenter().workflowVM();
    const auto pillIsWhole = [&] {
        QCoreApplication::processEvents();
        const QLabel* text = indicators.pillText();
        EXPECT_TRUE(indicators.pill()->isVisibleTo(&indicators));
        EXPECT_GE(text->width(), text->sizeHint().width()) << text->text().toStdString();
        EXPECT_LE(indicators.geometry().right(), view.canvasArea()->width() - 10) << "inside the canvas";
        EXPECT_EQ(indicators.zoomChip()->text(), QStringLiteral("85%"));
    };
    for (int run = 0; run < 2; ++run) {
        model.run(trigger, Payload{}, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.session().isRunning(); }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.history().isLoading(); }, 10000));
    }
    ASSERT_TRUE(model.history().selectedRun());
    ASSERT_TRUE(indicators.pillText()->text().startsWith(QStringLiteral("Viewing run from ")));
    pillIsWhole();
}

// The picture follows the camera whoever moves it, so a node dropped from
// the palette lands under the pointer after the drawer opened, a zoom
// button or a fit.
TEST_F(ScreenFixture, ADropLandsUnderThePointerWhateverMovedTheCamera)
{
    Workflow* flow = addFlow(QStringLiteral("Drops"), {QStringLiteral("trigger.input"), QStringLiteral("utility.log")});
    ContentView& view = screen(flow);
    QCoreApplication::processEvents();
    auto* canvas = view.findChild<CanvasView*>();
    ASSERT_TRUE(canvas);
    EditorPresenter& presenter = view.presenter();
    CanvasViewModel& camera = presenter.canvasVM();
    struct Step {
        const char* name;
        std::function<void()> move;
    };
    const Step steps[] = {
        {"the drawer opened", [&] { presenter.setDrawerExpanded(true); }},
        {"a fit", [&] { presenter.zoomToFit(); }},
        {"zoom in", [&] { QTest::mouseClick(toolbar().zoomInButton(), Qt::LeftButton); }},
        {"the drawer closed", [&] { presenter.setDrawerExpanded(false); }},
        {"zoom out", [&] { QTest::mouseClick(toolbar().zoomOutButton(), Qt::LeftButton); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.move();
        QCoreApplication::processEvents();
        EXPECT_EQ(canvas->transform(), QTransform(camera.scale(), 0, 0, camera.scale(), camera.offset().x(),
                                                  camera.offset().y()));
        const QPointF pointer(300, 200);
        QMimeData dragged;
        dragged.setText(QStringLiteral("utility.log"));
        ASSERT_TRUE(canvas->actions().performDrop(dragged, pointer));
        const WorkflowNodePtr dropped = presenter.workflowVM().singleSelectedNode();
        ASSERT_TRUE(dropped);
        // The card's middle, 17 below its top edge, on the grid.
        const QPointF shown = canvas->mapFromScene(dropped->position() + QPointF(110, 17));
        EXPECT_LE((shown - pointer).manhattanLength(), 2 * 10 * camera.scale() + 2)
            << shown.x() << "," << shown.y();
    }
}

TEST_F(ScreenFixture, BannersStackInOrderWithTheirCounts)
{
    for (const auto& [id, name] : {std::pair{"trigger.file_changed", "File Changed"},
                                   std::pair{"legacy_word__here", "Legacy Word Here"},
                                   std::pair{"ai.camelCase_thing", "CamelCase Thing"},
                                   std::pair{"...", "..."},
                                   std::pair{"a..b", "B"}})
        EXPECT_EQ(EditorPresenter::displayName(QString::fromUtf8(id)), QString::fromUtf8(name)) << id;

    Workflow* flow = addFlow(QStringLiteral("Old"), {QStringLiteral("legacy.old_step"), QStringLiteral("legacy.old_step"),
                                                     QStringLiteral("legacy.old_step"), QStringLiteral("trigger.input")});
    WorkflowNodePtr caller = flow->addNode(QStringLiteral("action.run_ferrowisp"), QPointF(0, 300));
    RunFerrowispSpec spec;
    for (const char* name : {"Inbox cleanup ", "Inbox cleanup"}) {
        RunFerrowispSpec::Invocation call;
        call.id = QUuid::createUuid();
        call.workflowID = QUuid::createUuid();
        call.cachedName = QString::fromUtf8(name);
        spec.invocations << call;
    }
    spec.assignNamespaces();
    caller->setConfigValue(QStringLiteral("runSpec"), spec.configValue());
    ContentView& view = screen(flow);
    EditorBanners& banners = *view.canvasArea()->banners();
    using Kind = EditorBanners::Kind;
    EXPECT_EQ(banners.kinds(), (QList<Kind>{Kind::RemovedTypes, Kind::MissingFlows}));
    EXPECT_EQ(banners.message(Kind::RemovedTypes).toStdString(), "This workflow uses 1 removed node (Old Step).");
    EXPECT_EQ(banners.removeButton()->text(), QStringLiteral("Remove deprecated node"));
    EXPECT_EQ(banners.message(Kind::MissingFlows), QStringLiteral("This flow runs 1 missing flow (Inbox cleanup)."));

    // A zoom step or a new banner updates the column in place: the banners
    // shown stay the same objects.
    QList<QPointer<QWidget>> panels;
    for (Kind kind : {Kind::RemovedTypes, Kind::MissingFlows})
        panels << banners.banner(kind);
    QPointer<QLabel> message = banners.banner(Kind::RemovedTypes)->findChild<QLabel*>(QStringLiteral("message"));
    view.presenter().zoom(EditorPresenter::kZoomStep);
    view.presenter().workflowVM().setLastError(QStringLiteral("Once"));
    view.presenter().workflowVM().setLastError(std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget>& panel : panels)
        EXPECT_TRUE(panel && panel->isVisibleTo(&banners));
    EXPECT_TRUE(message);
    EXPECT_EQ(banners.kinds(), (QList<Kind>{Kind::RemovedTypes, Kind::MissingFlows}));

    flow->addNode(QStringLiteral("gone.zeta_type"), QPointF(0, 500));
    WorkflowViewModel& model = view.presenter().workflowVM();
    model.setLastError(QStringLiteral("Something <b>broke</b>"));
    model.setValidationErrors({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    EXPECT_EQ(banners.kinds(), (QList<Kind>{Kind::RemovedTypes, Kind::MissingFlows, Kind::LastError, Kind::Validation}));
    EXPECT_EQ(banners.message(Kind::RemovedTypes),
              QStringLiteral("This workflow uses 2 removed nodes (Zeta Type, Old Step)."));
    EXPECT_EQ(banners.message(Kind::LastError), QStringLiteral("Something <b>broke</b>"));
    EXPECT_EQ(banners.message(Kind::Validation), QStringLiteral("one | two | three"));

    // Closing one leaves the other; removal takes every node of both types.
    QTest::mouseClick(banners.closeButton(Kind::LastError), Qt::LeftButton);
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_EQ(banners.kinds(), (QList<Kind>{Kind::RemovedTypes, Kind::MissingFlows, Kind::Validation}));
    const QUuid token = model.canvasRefreshToken();
    QTest::mouseClick(banners.removeButton(), Qt::LeftButton);
    EXPECT_EQ(flow->nodes().size(), 2);
    EXPECT_NE(model.canvasRefreshToken(), token);
    EXPECT_TRUE(view.presenter().autoSave().hasPendingSave());
    EXPECT_EQ(banners.kinds(), (QList<Kind>{Kind::MissingFlows, Kind::Validation}));
    QTest::mouseClick(banners.closeButton(Kind::Validation), Qt::LeftButton);
    EXPECT_TRUE(model.validationErrors().isEmpty());
    EXPECT_EQ(banners.kinds(), QList<Kind>{Kind::MissingFlows});

    // Nothing left to remove: no refresh, no save.
    view.presenter().autoSave().cancel();
    const QUuid after = model.canvasRefreshToken();
    view.presenter().removeDeprecatedNodes();
    EXPECT_EQ(model.canvasRefreshToken(), after);
    EXPECT_FALSE(view.presenter().autoSave().hasPendingSave());
}

// A banner across the canvas never covers the queued events under the
// chips at the top right: it goes below them while they reach down into its
// row, and back once they are gone.
TEST_F(ScreenFixture, ABannerLeavesTheQueuedEventsInView)
{
    QUuid trigger;
    Workflow* flow = addMinuteDelayFlow(QStringLiteral("Busy"), trigger);
    ASSERT_TRUE(flow);
    ContentView& view = screen(flow);
    WorkflowViewModel& model = view.presenter().workflowVM();
    CanvasArea& area = *view.canvasArea();
    model.run(trigger, Payload{}, false);
    ASSERT_TRUE(model.session().isRunning());
    model.run(trigger, Payload{}, false);
    model.run(trigger, Payload{}, false);
    RunIndicators& indicators = *area.indicators();
    ASSERT_EQ(indicators.queueHeader()->text(), "Queued: 2");
    model.setLastError(QStringLiteral("All triggers are disabled — enable a trigger to run this flow."));
    QCoreApplication::processEvents();
    EditorBanners& banners = *area.banners();
    ASSERT_TRUE(banners.isVisible());
    const QRect queue(indicators.queue()->mapTo(&area, QPoint()), indicators.queue()->size());
    EXPECT_FALSE(banners.geometry().intersects(queue)) << "the queue stays in view";
    EXPECT_TRUE(view.grab().save(screensDir() + "/editor-banner-and-queue.png"));

    view.presenter().stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(banners.y(), 52) << "back in its row once the queue is gone";
}

TEST_F(ScreenFixture, QueuedEventsShowFiveRowsAndTheRest)
{
    QUuid trigger;
    Workflow* flow = addMinuteDelayFlow(QStringLiteral("Busy"), trigger);
    ASSERT_TRUE(flow);
    ContentView& view = screen(flow);
    WorkflowViewModel& model = view.presenter().workflowVM();
    RunIndicators& indicators = *view.canvasArea()->indicators();
    EXPECT_FALSE(indicators.queue()->isVisibleTo(&indicators));

    model.run(trigger, Payload{}, false);
    ASSERT_TRUE(model.session().isRunning()) << model.lastError().value_or(QString()).toStdString();
    const QList<Payload> payloads = {
        Payload{{"fileName", PayloadValue::string("report.pdf")}},
        Payload{{"appName", PayloadValue::string("Mail")}, {"event", PayloadValue::string("launch")}},
        Payload{{"method", PayloadValue::string("POST")}},
        Payload{{"text", PayloadValue::string(QString(60, QLatin1Char('x')))}},
        Payload{{"method", PayloadValue::string("GET")}, {"path", PayloadValue::string("/hook")}},
        Payload{{"metric", PayloadValue::string("cpu_usage")}},
        Payload{},
    };
    const QStringList labels = {"report.pdf", "Mail launch", "Trigger event", QString(40, QLatin1Char('x')),
                                "GET /hook"};
    for (int count = 1; count <= 7; ++count) {
        model.run(trigger, payloads[count - 1], false);
        if (count < 5)
            continue;
        SCOPED_TRACE(count);
        ASSERT_TRUE(indicators.queue()->isVisibleTo(&indicators));
        EXPECT_EQ(indicators.queueHeader()->text(), QStringLiteral("Queued: %1").arg(count));
        int shown = 0;
        for (QLabel* row : indicators.queueRows()) {
            if (!row->parentWidget()->isVisibleTo(&indicators))
                continue;
            EXPECT_EQ(row->toolTip(), labels[shown]);
            ++shown;
        }
        EXPECT_EQ(shown, 5);
        EXPECT_EQ(indicators.queueOverflow()->isVisibleTo(&indicators), count > 5);
        if (count > 5) {
            EXPECT_EQ(indicators.queueOverflow()->text(), QStringLiteral("+%1 more").arg(count - 5));
        }
    }
    view.presenter().stop();
    EXPECT_FALSE(indicators.queue()->isVisibleTo(&indicators));

    // A file name that looks like markup is shown as it stands, in the row and
    // in its tooltip.
    const QString markup = QStringLiteral("<b>x</b>");
    model.run(trigger, Payload{}, false);
    model.run(trigger, Payload{{"fileName", PayloadValue::string(markup)}}, false);
    ASSERT_TRUE(indicators.queue()->isVisibleTo(&indicators));
    QLabel* row = indicators.queueRows().first();
    EXPECT_EQ(row->text(), markup);
    EXPECT_EQ(row->textFormat(), Qt::PlainText);
    QTextDocument tip;
    tip.setHtml(row->toolTip());
    ASSERT_TRUE(Qt::mightBeRichText(row->toolTip()));
    EXPECT_EQ(tip.toPlainText(), markup);
    view.presenter().stop();
}

// Text copied from a viewer card on the canvas shows the application's
// "copied" toast.
TEST_F(ScreenFixture, ACopyOnTheCanvasShowsTheApplicationsToast)
{
    ContentView& view = screen(addFlow(QStringLiteral("Toast")));
    auto* canvas = view.findChild<CanvasView*>();
    ASSERT_TRUE(canvas);
    ASSERT_FALSE(services.copyToasts().isVisible());
    emit canvas->viewerTextCopied();
    EXPECT_TRUE(services.copyToasts().isVisible());
}

TEST_F(ScreenFixture, BackButtonNamesWhereItGoes)
{
    Workflow* origin = addFlow(QStringLiteral("Origin"));
    Workflow* target = addFlow(QStringLiteral("Target"));
    router.open(target);
    ContentView& view = screen(target);
    QToolButton* back = view.header()->backButton();
    EXPECT_EQ(back->text(), QStringLiteral("Back"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back to Home"));

    router.open(origin);
    router.jump(target);
    EXPECT_EQ(back->text(), QStringLiteral("Back to Origin"));
    EXPECT_EQ(back->toolTip(), QStringLiteral("Back to Origin"));
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(router.selectedWorkflow(), origin);
    EXPECT_TRUE(router.jumpStack().isEmpty());
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(router.selectedWorkflow(), nullptr);
}

// The Back button names the flow it returns to as the name stands: an "&"
// in it is no Alt shortcut, and markup in it is no markup in the tooltip.
TEST_F(ScreenFixture, BackButtonShowsTheFlowNameAsItStands)
{
    for (const QString& name : {QStringLiteral("Find & Replace"), QStringLiteral("<b>Bold</b> & Co")}) {
        SCOPED_TRACE(name.toStdString());
        Workflow* origin = addFlow(name);
        Workflow* target = addFlow(QStringLiteral("Target"));
        router.open(origin);
        router.jump(target);
        QToolButton* back = screen(target).header()->backButton();
        const QString expected = QStringLiteral("Back to ") + name;
        EXPECT_TRUE(QKeySequence::mnemonic(back->text()).isEmpty()) << back->text().toStdString();
        EXPECT_EQ(QString(back->text()).replace(QStringLiteral("&&"), QStringLiteral("&")), expected) << "as drawn";
        QTextDocument tip;
        if (Qt::mightBeRichText(back->toolTip()))
            tip.setHtml(back->toolTip());
        else
            tip.setPlainText(back->toolTip());
        EXPECT_EQ(tip.toPlainText(), expected);
        EXPECT_EQ(back->accessibleName(), expected);
        router.goHome();
    }
}

TEST_F(ScreenFixture, ArmSwitchAndDestructiveWarning)
{
    struct Case {
        const char* name;
        QStringList types;
        bool arm;
        bool confirm;
        bool expectArmed;
        bool expectWarning;
    };
    for (const Case& c : {
             Case{"plain flow armed", {"trigger.input", "utility.log"}, true, true, true, false},
             Case{"destructive flow disarmed", {"trigger.input", "action.delete_file"}, false, true, false, false},
             Case{"destructive flow armed anyway", {"trigger.input", "action.delete_file"}, true, true, true, true},
             Case{"destructive flow, cancelled", {"trigger.input", "action.delete_file"}, true, false, false, false},
         }) {
        SCOPED_TRACE(c.name);
        confirmations.answer = c.confirm;
        ContentView& view = screen(addFlow(QString::fromUtf8(c.name), c.types));
        EditorHeaderBar& header = *view.header();
        // No builder service on this screen: nothing blocks the switch.
        EXPECT_TRUE(header.armSwitch()->isEnabled());
        EXPECT_EQ(header.armSwitch()->toolTip(), QString());
        if (c.arm)
            QTest::mouseClick(header.armSwitch(), Qt::LeftButton);
        EXPECT_EQ(header.armSwitch()->isChecked(), c.expectArmed);
        EXPECT_EQ(view.presenter().isArmed(), c.expectArmed);
        EXPECT_EQ(header.destructiveWarning()->isVisibleTo(&header), c.expectWarning);
        if (c.expectWarning) {
            EXPECT_EQ(header.destructiveWarning()->toolTip(), QStringLiteral("Armed with destructive actions: Delete File"));
        }
        if (c.expectArmed) {
            QTest::mouseClick(header.armSwitch(), Qt::LeftButton);
            EXPECT_FALSE(view.presenter().isArmed());
            EXPECT_FALSE(header.armSwitch()->isChecked());
        }
    }
}

TEST_F(ScreenFixture, NameFieldRenamesTheFlow)
{
    Workflow* flow = addFlow(QStringLiteral("Old name"));
    ContentView& view = screen(flow);
    QLineEdit* field = view.header()->nameField();
    EXPECT_EQ(field->text(), QStringLiteral("Old name"));
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("New"));
    EXPECT_EQ(flow->name(), QStringLiteral("New"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("New"));
    EXPECT_TRUE(view.presenter().autoSave().hasPendingSave());
    flow->setName(QStringLiteral("From elsewhere"));
    EXPECT_EQ(field->text(), QStringLiteral("From elsewhere"));
}

// Texts too long for their place are cut with "…" and show whole in their
// tooltips: the header's name field (it used to cut a long name in the middle
// of a word, without a mark) and the error banner, which shows at most two
// whole lines (it used to cut a three-line message through its first and
// last lines).
TEST_F(ScreenFixture, LongTextsAreCutWithAnEllipsisAndShowWholeInTheirTooltips)
{
    const QString longName = QStringLiteral("Move every installer older than thirty days out of Downloads to "
                                            "the Trash the DMG files included");
    Workflow* flow = addFlow(longName, {QStringLiteral("trigger.input"), QStringLiteral("utility.log")});
    ContentView& view = screen(flow);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EditorHeaderBar& header = *view.header();
    ElidingLineEdit* name = header.nameField();
    const QString ellipsis(QChar(0x2026));
    EXPECT_EQ(name->text(), longName);
    EXPECT_TRUE(name->shownText().endsWith(ellipsis)) << name->shownText().toStdString();
    EXPECT_TRUE(longName.startsWith(name->shownText().chopped(1)));
    EXPECT_EQ(name->toolTip(), longName);
    for (QWidget* control : {static_cast<QWidget*>(header.armSwitch()), static_cast<QWidget*>(header.moreButton())})
        EXPECT_LE(control->mapTo(&header, QPoint(control->width(), 0)).x(), header.width());

    // Edited, the field holds and shows the whole name.
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }));
    EXPECT_EQ(name->shownText(), longName);
    view.canvasArea()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !name->hasFocus(); }));

    const QString error = QStringLiteral(
        "Move File: the folder \"~/Invoices/2024/March\" does not exist.\n"
        "Create it first, or pick another folder in the node's Destination field, then run the flow again.\n"
        "The run stopped at this node: nothing after it ran.");
    view.presenter().workflowVM().setLastError(error);
    using Kind = EditorBanners::Kind;
    EditorBanners& banners = *view.canvasArea()->banners();
    ASSERT_TRUE(waitUntil([&] { return banners.kinds().contains(Kind::LastError); }));
    QCoreApplication::processEvents();
    QWidget* banner = banners.banner(Kind::LastError);
    auto* message = banner->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_TRUE(message);
    const QStringList lines = message->text().split(u'\n');
    EXPECT_EQ(lines.size(), 2) << message->text().toStdString();
    EXPECT_TRUE(lines.last().endsWith(ellipsis)) << lines.last().toStdString();
    EXPECT_EQ(message->toolTip(), error);
    EXPECT_EQ(banners.message(Kind::LastError), error);
    // Whole lines: the label is as tall as the lines it shows, inside its panel.
    const QFontMetrics metrics(message->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), message->contentsRect().width()) << line.toStdString();
    EXPECT_GE(message->height(),
              metrics.boundingRect(QRect(0, 0, message->width(), 1000), int(message->alignment()), message->text()).height());
    EXPECT_TRUE(banner->rect().contains(message->geometry()));
    EXPECT_TRUE(view.grab().save(screensDir() + "/editor-long-name-and-error.png"));

    // A short message shows whole, on one line, without a tooltip.
    view.presenter().workflowVM().setLastError(QStringLiteral("Once"));
    QCoreApplication::processEvents();
    EXPECT_EQ(message->text(), QStringLiteral("Once"));
    EXPECT_EQ(message->toolTip(), QString());
}

TEST_F(ScreenFixture, NoteColourRingAndTheHexWritten)
{
    Workflow* flow = addFlow(QStringLiteral("Notes"), {QStringLiteral("note")});
    WorkflowNodePtr note = flow->nodes().first();
    ContentView& view = screen(flow);
    view.presenter().workflowVM().selection().setNodeIDs({note->id()});
    NoteColorPicker* picker = toolbar().notePicker();
    ASSERT_NE(picker, nullptr);
    auto ringed = [&] {
        QStringList names;
        for (NoteColorSwatch* swatch : picker->swatches())
            if (swatch->isCurrent())
                names << swatch->noteColor().name;
        return names;
    };
    struct Case {
        const char* name;
        std::optional<AnyCodable> stored;
        QStringList ring;
    };
    for (const Case& c : {Case{"no colour", std::nullopt, {"Yellow"}},
                          Case{"lower-case orange", AnyCodable(QStringLiteral("#f5a623")), {"Orange"}},
                          Case{"outside the table", AnyCodable(QStringLiteral("#123456")), {}},
                          Case{"a number", AnyCodable(7.0), {"Yellow"}}}) {
        SCOPED_TRACE(c.name);
        AnyCodable::Map config = note->config();
        if (c.stored)
            config.insert(QStringLiteral("color"), *c.stored);
        else
            config.remove(QStringLiteral("color"));
        note->setConfig(config);
        EXPECT_EQ(ringed(), c.ring);
    }
    QList<NoteColorSwatch*> swatches = picker->swatches();
    QStringList order;
    for (NoteColorSwatch* swatch : swatches)
        order << swatch->noteColor().name;
    EXPECT_EQ(order, (QStringList{"Yellow", "Orange", "Pink", "Purple", "Blue", "Green", "Gray"}));
    QTest::mouseClick(swatches[4], Qt::LeftButton);
    EXPECT_EQ(note->config().value(QStringLiteral("color")).stringValue(), QStringLiteral("#64B5F6"));
    EXPECT_EQ(ringed(), QStringList{"Blue"});
    EXPECT_TRUE(view.presenter().autoSave().hasPendingSave());
}

TEST_F(ScreenFixture, InspectorDragStopsAtBothEnds)
{
    ContentView& view = screen(addFlow(QStringLiteral("Sizes")));
    EXPECT_EQ(view.inspector()->width(), 280);
    EXPECT_EQ(view.presenter().drawerHeight(), 260);
    EXPECT_TRUE(view.drawer()->isVisibleTo(&view)) << "the drawer's header always shows";
    EXPECT_EQ(view.drawer()->contentHeight(), 0);

    InspectorHandle* handle = view.inspectorHandle();
    auto drag = [&](int dx) {
        const QPoint start(2, 100);
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 10; ++step)
            QTest::mouseMove(handle, start + QPoint(dx * step / 10, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
    };
    drag(-60);
    EXPECT_EQ(view.inspector()->width(), 340);
    drag(-800);
    EXPECT_EQ(view.inspector()->width(), 450);
    EXPECT_EQ(preferences.value(EditorPresenter::inspectorWidthKey).toDouble(), 450);
    drag(900);
    EXPECT_EQ(view.inspector()->width(), 220);

    view.presenter().uiState().setDrawerExpanded(true);
    EXPECT_TRUE(view.drawer()->content()->isVisibleTo(&view));
    EXPECT_EQ(view.drawer()->contentHeight(), 260);
    EXPECT_EQ(view.drawer()->height(), view.drawer()->headerHeight() + 260);
}

// The editor as a person sees it, with every overlay at once: four banners,
// the queued events, the viewed run and the note colours. Written into
// FERROWISPS_SCREENS_DIR (or "screens" beside the test binary).
TEST_F(ScreenFixture, EditorScreenWithEveryOverlay)
{
    Workflow* flow = addFlow(QStringLiteral("Invoice filing"),
                             {QStringLiteral("trigger.input"), QStringLiteral("action.delay"), QStringLiteral("note"),
                              QStringLiteral("legacy.old_step")});
    QUuid trigger, delay, note;
    for (const auto& node : flow->nodes()) {
        if (node->typeID() == QStringLiteral("action.delay")) {
            delay = node->id();
            node->setConfigValue(QStringLiteral("seconds"), 60.0);
        } else if (node->typeID() == QStringLiteral("trigger.input")) {
            trigger = node->id();
        } else if (node->typeID() == QStringLiteral("note")) {
            note = node->id();
            node->setConfigValue(QStringLiteral("color"), QStringLiteral("#64B5F6"));
        }
    }
    ASSERT_TRUE(flow->addConnection(trigger, QStringLiteral("outlet_output"), delay, QStringLiteral("inlet_input")));
    WorkflowNodePtr caller = flow->addNode(QStringLiteral("action.run_ferrowisp"), QPointF(600, 300));
    RunFerrowispSpec spec;
    RunFerrowispSpec::Invocation call;
    call.id = QUuid::createUuid();
    call.workflowID = QUuid::createUuid();
    call.cachedName = QStringLiteral("Archive receipts");
    spec.invocations << call;
    spec.assignNamespaces();
    caller->setConfigValue(QStringLiteral("runSpec"), spec.configValue());

    ContentView& view = screen(flow, QSize(1280, 760));
    WorkflowViewModel& model = view.presenter().workflowVM();
    model.run(trigger, Payload{}, true);
    ASSERT_TRUE(model.session().isRunning());
    for (const char* file : {"invoice-0412.pdf", "invoice-0413.pdf", "scan 2024-03-02 at 10.41.17 (copy).pdf",
                             "receipt.png", "statement.pdf", "invoice-0414.pdf", "invoice-0415.pdf"})
        model.run(trigger, Payload{{"fileName", PayloadValue::string(QString::fromUtf8(file))}}, true);
    model.selection().setNodeIDs({note});
    model.setLastError(QStringLiteral("Move File: the folder \"~/Invoices/2024\" does not exist."));
    model.setValidationErrors({QStringLiteral("Delay: \"seconds\" must be a number"),
                               QStringLiteral("Run Flow: pick a flow to run")});
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return view.canvasArea()->banners()->kinds().size() == 4; }));
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    const QString dir = screensDir();
    const QPixmap picture = view.grab();
    ASSERT_FALSE(picture.isNull());
    // What the picture must show: the error banner tinted red, the validation
    // banner orange, both spanning the canvas less their margins.
    const QImage image = picture.toImage();
    using Kind = EditorBanners::Kind;
    EditorBanners& banners = *view.canvasArea()->banners();
    struct Probe {
        Kind kind;
        bool (*tinted)(const QColor&);
    };
    for (const Probe& probe :
         {Probe{Kind::LastError, [](const QColor& c) { return c.red() > c.green() + 12 && c.red() > c.blue() + 12; }},
          Probe{Kind::Validation, [](const QColor& c) { return c.red() > c.blue() + 12 && c.green() > c.blue(); }}}) {
        QWidget* banner = banners.banner(probe.kind);
        EXPECT_EQ(banner->width(), view.canvasArea()->width() - 120);
        const QColor fill = image.pixelColor(banner->mapTo(&view, QPoint(banner->width() / 2, 3)));
        EXPECT_TRUE(probe.tinted(fill)) << int(probe.kind) << " " << fill.name().toStdString();
    }
    EXPECT_TRUE(picture.save(dir + "/editor-overlays.png"));
    const QPixmap toolbarPicture = toolbar().grab();
    EXPECT_TRUE(toolbarPicture.save(dir + "/editor-toolbar-note-picker.png"));
    // With the note selected the toolbar offers its colours, the note's own
    // blue among them.
    const QImage toolbarImage = toolbarPicture.toImage();
    bool noteBlue = false;
    for (int y = 0; y < toolbarImage.height() && !noteBlue; ++y)
        for (int x = 0; x < toolbarImage.width() && !noteBlue; ++x)
            noteBlue = screenprobe::near(toolbarImage.pixelColor(x, y), QColor(QStringLiteral("#64B5F6")), 12);
    EXPECT_TRUE(noteBlue) << "the note's colour is offered";
    const QImage queue = view.canvasArea()->indicators()->grab().toImage();
    EXPECT_TRUE(queue.save(dir + "/editor-queue.png"));
    EXPECT_GT(screenprobe::inkPixels(queue, {}, 40), 30) << "the waiting runs are counted on screen";
    view.presenter().stop();
}

// The editor inside a window whose appearance is switched while it is open:
// its canvas, inspector and drawer take the new appearance's ground, and
// back again.
TEST_F(ScreenFixture, TheOpenEditorFollowsAnAppearanceSwitch)
{
    QWidget window;
    window.setPalette(windowPalette(false));
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    ContentView& editor = screen(addFlow(QStringLiteral("Switch"), {"trigger.input", "utility.log"}));
    column->addWidget(&editor);
    window.resize(1100, 700);
    window.show();
    QCoreApplication::processEvents();
    for (const bool dark : {false, true, false}) {
        window.setPalette(windowPalette(dark));
        QCoreApplication::processEvents();
        const QImage shown = window.grab().toImage();
        for (QWidget* part : {editor.canvasArea()->canvas(), editor.inspector(), static_cast<QWidget*>(editor.drawer())}) {
            const int ground = screenprobe::groundLightness(shown, screenprobe::rectOf(shown, window, *part));
            if (dark)
                EXPECT_LT(ground, 100) << part->metaObject()->className();
            else
                EXPECT_GT(ground, 160) << part->metaObject()->className();
        }
        EXPECT_EQ(CanvasPalette::currentIsDark(), dark);
        // The texts coloured from the appearance follow it too: the flow's
        // name, the header's Triggers label and the drawer's run count.
        const QList<std::pair<const char*, QColor>> texts{
            {"name", editor.header()->nameField()->palette().color(QPalette::Text)},
            {"triggers", editor.header()->triggersLabel()->palette().color(QPalette::WindowText)},
            {"run count", editor.drawer()->countLabel()->palette().color(QPalette::WindowText)},
        };
        for (const auto& [what, colour] : texts)
            EXPECT_EQ(colour.lightness() > 128, dark) << what << " " << colour.name().toStdString();
        // And the canvas's toolbar: the zoom chip's text and the ink of the
        // icons drawn in the secondary colour.
        const QColor chip = editor.canvasArea()->indicators()->zoomChip()->palette().color(QPalette::WindowText);
        EXPECT_EQ(chip.lightness() > 128, dark) << "zoom chip " << chip.name().toStdString();
        EditorToolbar& bar = *editor.canvasArea()->toolbar();
        for (QToolButton* button : {bar.deleteButton(), bar.zoomInButton(), bar.zoomOutButton(), bar.zoomToFitButton()}) {
            const QImage icon = button->icon().pixmap(QSize(14, 14)).toImage();
            int ink = 0;
            int light = 0;
            for (int y = 0; y < icon.height(); ++y) {
                for (int x = 0; x < icon.width(); ++x) {
                    const QColor pixel = icon.pixelColor(x, y);
                    if (pixel.alpha() < 100)
                        continue;
                    ++ink;
                    light += pixel.lightness() > 128 ? 1 : 0;
                }
            }
            ASSERT_GT(ink, 0) << button->toolTip().toStdString();
            EXPECT_EQ(light * 2 > ink, dark) << button->toolTip().toStdString();
        }
    }
    // The window goes first; the fixture ends the editor.
    editor.setParent(nullptr);
}

// A flow switched on while another program holds the webhook port: an editor
// opened on it later shows the wait in its banner, not only on the node, and
// the banner goes once the port is free.
TEST_F(ScreenFixture, AnEditorOpenedWhileTheWebhookWaitsForItsPortShowsTheBanner)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    WebhookPortScope portScope(services.preferences(), port);
    Workflow* flow = addFlow(QStringLiteral("Hook"), {NodeTypeID::triggerWebhook});
    const WorkflowNodePtr hook = flow->nodes().first();
    hook->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/taken")));
    hook->setConfigValue(QStringLiteral("requireAuth"), AnyCodable(false));
    ASSERT_EQ(libraryArming.arm(*flow), LibraryArming::ArmOutcome::Armed);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(services.webhooks().isWaitingForListener(hook->id()));

    const QString message = QStringLiteral("[Webhook] ")
        + WebhookTrigger::waitingText(QStringLiteral("Port %1 is taken by another program").arg(port));
    router.open(flow);
    ContentView& view = screen(flow);
    using Kind = EditorBanners::Kind;
    EditorBanners& banners = *view.canvasArea()->banners();
    EXPECT_TRUE(banners.kinds().contains(Kind::LastError));
    EXPECT_EQ(banners.message(Kind::LastError), message);
    EXPECT_TRUE(banners.isVisible());

    holder.close();
    scheduler.advance(WebhookServer::firstRetrySeconds);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(services.webhooks().isListening());
    EXPECT_FALSE(banners.kinds().contains(Kind::LastError));
    libraryArming.disarm(flow->id());
    QCoreApplication::sendPostedEvents();
}
