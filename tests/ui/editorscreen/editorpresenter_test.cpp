// The flow editor screen's behaviour without pixels: registration, saving,
// camera, delete, import, the drawer on runs, called flows and the run the
// router holds for the screen.
#include "editorfixture.h"

#include "catalog/nodetyperegistry.h"
#include "model/runferrowispspec.h"
#include "model/uuidtext.h"
#include "store/workflowexporter.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowuistate.h"
#include "ui/inspector/inspectorpresenter.h"
#include "ui/library/flowimportdesk.h"

#include "support/fakeportal.h"
#include "support/manualclock.h"
#include "support/scopedenvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// A sub-flow node's configuration calling these flows, with cached names.
AnyCodable::Map runSpecCalling(const QList<std::pair<QUuid, QString>>& calls)
{
    RunFerrowispSpec spec;
    for (const auto& [id, name] : calls) {
        RunFerrowispSpec::Invocation invocation;
        invocation.id = QUuid::createUuid();
        invocation.workflowID = id;
        invocation.cachedName = name;
        spec.invocations << invocation;
    }
    spec.assignNamespaces();
    return spec.configValue();
}

}  // namespace

TEST_F(EditorFixture, RegisteredWithTheCoordinatorExactlyWhileShown)
{
    Workflow* flow = addFlow(QStringLiteral("Registered"), {QStringLiteral("trigger.input")});
    auto presenter = std::make_unique<EditorPresenter>(*flow, router, home, dependencies());
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), nullptr);
    presenter->show();
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), &presenter->workflowVM());
    presenter->leave();
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), nullptr);
    // A screen that went is not shown again.
    presenter->show();
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), nullptr);
}

TEST_F(EditorFixture, EditsSaveAfterTheirPauseAndLeavingSavesAtOnce)
{
    Workflow* flow = addFlow(QStringLiteral("Draft"));
    EditorPresenter& presenter = open(flow);

    presenter.editName(QStringLiteral("Draft 2"));
    presenter.editName(QStringLiteral("Draft 3"));
    scheduler.advance(0.4);
    presenter.autoSave().waitForWrites();
    EXPECT_EQ(stored(flow->id())->name(), QStringLiteral("Draft"));
    scheduler.advance(0.1);
    presenter.autoSave().waitForWrites();
    EXPECT_EQ(stored(flow->id())->name(), QStringLiteral("Draft 3"));

    // The same text again changes no name but still stamps the flow.
    const QDateTime before = flow->updatedAt();
    presenter.editName(QStringLiteral("Draft 3"));
    EXPECT_EQ(flow->name(), QStringLiteral("Draft 3"));
    EXPECT_TRUE(presenter.autoSave().hasPendingSave() || flow->updatedAt() != before);

    presenter.editName(QStringLiteral("Final"));
    presenter.leave();
    presenter.autoSave().waitForWrites();
    EXPECT_EQ(stored(flow->id())->name(), QStringLiteral("Final"));
    EXPECT_FALSE(presenter.autoSave().hasPendingSave());
}

// Edits within one tick of the flow's clock stamp the same time; each is
// still saved. The flow's clock stands still, as a fast typist's edits within
// one millisecond would find it.
TEST_F(EditorFixture, EditsWithinOneTickOfTheClockAreSaved)
{
    ManualClock clock;
    Workflow flow(QUuid::createUuid(), QStringLiteral("Tick"), NodeTypeRegistry::shared(), clock);
    flow.setUpdatedAt(clock.now());
    ASSERT_TRUE(store.save(flow));
    EditorPresenter& presenter = open(&flow);

    presenter.editName(QStringLiteral("Tick 2"));
    ASSERT_EQ(flow.updatedAt(), clock.now());
    EXPECT_TRUE(presenter.autoSave().hasPendingSave());
    scheduler.advance(0.5);
    presenter.autoSave().waitForWrites();
    EXPECT_EQ(stored(flow.id())->name(), QStringLiteral("Tick 2"));

    flow.addNode(QStringLiteral("utility.log"), QPointF(0, 0));
    EXPECT_TRUE(presenter.autoSave().hasPendingSave());
    scheduler.advance(0.5);
    presenter.autoSave().waitForWrites();
    EXPECT_EQ(stored(flow.id())->nodes().size(), 1);
    presenters.clear();
}

// Back with an edit the store cannot take (here a folder it does not know)
// does not go without a word: the library says the changes were not saved.
// One it takes goes without one.
TEST_F(EditorFixture, LeavingWithAnEditNotStoredSaysSo)
{
    Workflow* kept = addFlow(QStringLiteral("Kept"));
    EditorPresenter& fine = open(kept);
    fine.editName(QStringLiteral("Kept 2"));
    fine.leave();
    EXPECT_EQ(home.errorMessage(), std::nullopt);
    EXPECT_EQ(stored(kept->id())->name(), QStringLiteral("Kept 2"));

    Workflow* flow = addFlow(QStringLiteral("Refused"));
    EditorPresenter& presenter = open(flow);
    flow->setFolderID(QUuid::createUuid());
    presenter.editName(QStringLiteral("Refused 2"));
    presenter.leave();
    ASSERT_TRUE(home.errorMessage());
    EXPECT_TRUE(home.errorMessage()->contains(QStringLiteral("\u201CRefused 2\u201D were not saved")))
        << home.errorMessage()->toStdString();
    EXPECT_EQ(stored(flow->id())->name(), QStringLiteral("Refused"));
    presenters.clear();
}

TEST_F(EditorFixture, SwitchingFlowsSavesTheFirstAndMovesTheCameras)
{
    Workflow* a = addFlow(QStringLiteral("A"), {QStringLiteral("trigger.input")});
    Workflow* b = addFlow(QStringLiteral("B"), {QStringLiteral("trigger.input")});
    {
        WorkflowUIState layout(b->id(), preferences);
        layout.setCanvasScale(0.5);
        layout.setCanvasOffsetX(-40);
        layout.setCanvasOffsetY(25);
        layout.save();
    }

    EditorPresenter& first = open(a);
    first.canvasVM().setScale(2.0);
    first.canvasVM().setOffset(QPointF(10, 20));
    first.editName(QStringLiteral("A edited"));
    first.leave();
    first.autoSave().waitForWrites();
    EditorPresenter& second = open(b);

    EXPECT_EQ(stored(a->id())->name(), QStringLiteral("A edited"));
    WorkflowUIState savedA(a->id(), preferences);
    EXPECT_EQ(savedA.canvasScale(), 2.0);
    EXPECT_EQ(savedA.canvasOffsetX(), 10);
    EXPECT_EQ(savedA.canvasOffsetY(), 20);
    EXPECT_EQ(second.canvasVM().scale(), 0.5);
    EXPECT_EQ(second.canvasVM().offset(), QPointF(-40, 25));
    EXPECT_EQ(coordinator.activeViewModel(a->id()), nullptr);
    EXPECT_EQ(coordinator.activeViewModel(b->id()), &second.workflowVM());
}

TEST_F(EditorFixture, ADeletedFlowNeverComesBack)
{
    Workflow* flow = addFlow(QStringLiteral("Doomed \"quoted\""), {QStringLiteral("trigger.input")});
    const QUuid id = flow->id();
    router.open(flow);
    EditorPresenter& presenter = open(flow);
    presenter.setArmed(true);
    ASSERT_TRUE(presenter.isArmed());
    EXPECT_EQ(presenter.deleteConfirmationMessage(),
              QStringLiteral("Are you sure you want to delete \"Doomed \"quoted\"\"? This cannot be undone."));

    // An edit whose save is still pending when the flow is deleted.
    presenter.editName(QStringLiteral("Renamed"));
    ASSERT_TRUE(presenter.autoSave().hasPendingSave());
    ASSERT_TRUE(presenter.deleteFlow().has_value());
    EXPECT_FALSE(coordinator.armedWorkflowIDs().contains(id));
    EXPECT_EQ(router.selectedWorkflow(), nullptr);
    EXPECT_EQ(home.workflow(id), nullptr);

    // Leaving, the pause running out and the screen going write nothing.
    presenter.leave();
    scheduler.advance(10);
    presenters.clear();
    home.reload();
    ASSERT_TRUE(waitUntil([&] { return !home.isLoading(); }));
    EXPECT_EQ(home.workflow(id), nullptr);
    EXPECT_EQ(stored(id), nullptr);
}

TEST_F(EditorFixture, TheSwitchOrADeleteDuringATriggerEditsWaitIsNotUndoneByItsReArm)
{
    for (const bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "switched off");
        Workflow* flow = addFlow(QStringLiteral("Typed in"), {QStringLiteral("trigger.input")});
        const QUuid id = flow->id();
        router.open(flow);
        EditorPresenter& presenter = open(flow);
        presenter.setArmed(true);
        ASSERT_TRUE(presenter.isArmed());

        // A keystroke in the trigger's field: the trigger follows once the
        // edits pause, the flow staying armed meanwhile.
        presenter.workflowVM().updateNodeConfig(flow->nodes().first()->id(), QStringLiteral("note"),
                                                AnyCodable(QStringLiteral("a")));
        ASSERT_TRUE(presenter.isArmed());
        if (deleteIt)
            ASSERT_TRUE(presenter.deleteFlow().has_value());
        else
            presenter.setArmed(false);
        scheduler.advance(WorkflowViewModel::kRearmDelay * 2);
        EXPECT_FALSE(coordinator.armedWorkflowIDs().contains(id));
    }
}

TEST_F(EditorFixture, ImportReplacesTheContentAndArmsAgain)
{
    // A file with three flows; the first has a trigger and a log node.
    Workflow one(QUuid::createUuid(), QStringLiteral("Imported"));
    const auto trigger = one.addNode(QStringLiteral("trigger.input"), QPointF(0, 0));
    const auto log = one.addNode(QStringLiteral("utility.log"), QPointF(200, 0));
    ASSERT_TRUE(one.addConnection(trigger->id(), QStringLiteral("outlet_output"), log->id(), QStringLiteral("inlet_input")));
    Workflow two(QUuid::createUuid(), QStringLiteral("Second"));
    Workflow three(QUuid::createUuid(), QStringLiteral("Third"));
    const WorkflowExporter exporter;

    auto writeDocument = [&](const QString& name, const QByteArray& data) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    const QString single = writeDocument(QStringLiteral("single.json"), *exporter.exportData(one));
    QJsonArray flows;
    for (const Workflow* flow : {&one, &two, &three})
        flows.append(QJsonDocument::fromJson(*exporter.exportData(*flow)).object());
    QJsonObject bundle{{QStringLiteral("kind"), WorkflowExporter::bundleKind}, {QStringLiteral("version"), 1},
                       {QStringLiteral("flows"), flows}};
    const QString bundled = writeDocument(QStringLiteral("bundle.json"), QJsonDocument(bundle).toJson());
    const QString broken = writeDocument(QStringLiteral("broken.json"), "{\"nodes\": 3}");

    // A library screen at the import desk: what the editor hands over.
    QList<QStringList> posted;
    QWidget library;
    services.imports().join(library, [&](const QList<WorkflowSnapshot>& flows) {
        QStringList names;
        for (const WorkflowSnapshot& flow : flows)
            names << flow.name;
        posted << names;
    });

    struct Case {
        const char* name;
        QString path;
        bool armed;
        QStringList expectPosted;
    };
    for (const Case& c : {Case{"single into an open flow", single, false, {}},
                          Case{"bundle into an armed flow", bundled, true, {"Second", "Third"}}}) {
        SCOPED_TRACE(c.name);
        posted.clear();
        Workflow* flow = addFlow(QStringLiteral("Target"), {QStringLiteral("trigger.input")});
        flow->setFavorite(true);
        EditorPresenter& presenter = open(flow);
        if (c.armed) {
            presenter.setArmed(true);
            ASSERT_TRUE(presenter.isArmed());
        }
        const QUuid oldTrigger = flow->nodes().firstKey();

        auto imported = presenter.importFlow(c.path);
        ASSERT_TRUE(imported.has_value()) << imported.error().toStdString();
        EXPECT_EQ(flow->name(), QStringLiteral("Imported"));
        EXPECT_EQ(flow->nodes().size(), 2);
        EXPECT_FALSE(flow->nodes().contains(oldTrigger));
        EXPECT_EQ(flow->connections().size(), 1);
        EXPECT_TRUE(flow->isFavorite());
        EXPECT_EQ(presenter.isArmed(), c.armed);
        if (c.armed) {
            // Armed again on the new nodes: its manager holds the new trigger.
            TriggerManager* manager = coordinator.managers().value(flow->id());
            ASSERT_NE(manager, nullptr);
        }
        if (c.expectPosted.isEmpty())
            EXPECT_TRUE(posted.isEmpty());
        else
            EXPECT_EQ(posted, QList<QStringList>{c.expectPosted});
        scheduler.advance(0.5);
        presenter.autoSave().waitForWrites();
        EXPECT_EQ(stored(flow->id())->nodes().size(), 2);
    }

    // A file that is no flow document changes nothing and says why.
    Workflow* flow = addFlow(QStringLiteral("Untouched"), {QStringLiteral("trigger.input")});
    EditorPresenter& presenter = open(flow);
    posted.clear();
    auto failed = presenter.importFlow(broken);
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(failed.error().isEmpty());
    EXPECT_EQ(flow->name(), QStringLiteral("Untouched"));
    EXPECT_EQ(flow->nodes().size(), 1);
    EXPECT_TRUE(posted.isEmpty()) << "nothing handed to the library";
    services.imports().leave(library);
}

TEST_F(EditorFixture, RunsOpenTheDrawerAsTheSettingSays)
{
    struct Case {
        const char* name;
        bool openOnRun;
        bool drawerOpen;
        bool expectOpen;
        bool expectFit;
    };
    for (const Case& c : {Case{"closed drawer opens and refits", true, false, true, true},
                          Case{"open drawer stays, no refit", true, true, true, false},
                          Case{"setting off leaves it closed", false, false, false, false}}) {
        SCOPED_TRACE(c.name);
        preferences.setValue(EditorPresenter::openOnRunKey, c.openOnRun);
        Workflow* flow = addFlow(QStringLiteral("Runs"), {QStringLiteral("trigger.input"), QStringLiteral("utility.log")});
        EditorPresenter& presenter = open(flow);
        presenter.canvasVM().setViewSize(QSizeF(800, 400));
        presenter.canvasVM().setScale(3.0);
        presenter.uiState().setDrawerExpanded(c.drawerOpen);

        presenter.workflowVM().setShouldExpandDrawer(true);
        EXPECT_FALSE(presenter.workflowVM().shouldExpandDrawer());
        EXPECT_EQ(presenter.uiState().isDrawerExpanded(), c.expectOpen);
        scheduler.advance(0.14);
        EXPECT_EQ(presenter.canvasVM().scale(), 3.0);
        scheduler.advance(0.01);
        EXPECT_EQ(presenter.isFitting(), c.expectFit) << "the fit eases in after the drawer has its room";
        const CanvasViewModel::Camera fitted =
            presenter.canvasVM().fittedCamera(flow->nodes().values(), std::nullopt, QSizeF(800, 400));
        scheduler.advance(EditorPresenter::kFitSeconds / 2);
        if (c.expectFit) {
            EXPECT_LT(presenter.canvasVM().scale(), 3.0);
            EXPECT_GT(presenter.canvasVM().scale(), fitted.scale) << "half way";
        }
        scheduler.advance(EditorPresenter::kFitSeconds / 2);
        EXPECT_EQ(presenter.canvasVM().scale() != 3.0, c.expectFit);
        EXPECT_FALSE(presenter.isFitting());
        if (c.expectFit) {
            EXPECT_DOUBLE_EQ(presenter.canvasVM().scale(), fitted.scale);
            EXPECT_EQ(presenter.canvasVM().offset(), fitted.offset);
        }
    }
}

TEST_F(EditorFixture, TheDrawersFitJumpsWhenMotionIsReducedAndStopsAtAGesture)
{
    Workflow* flow = addFlow(QStringLiteral("Runs"), {QStringLiteral("trigger.input"), QStringLiteral("utility.log")});
    EditorPresenter& presenter = open(flow);
    CanvasViewModel& canvas = presenter.canvasVM();
    canvas.setViewSize(QSizeF(800, 400));
    const CanvasViewModel::Camera fitted = canvas.fittedCamera(flow->nodes().values(), std::nullopt, QSizeF(800, 400));

    motion.setReduceMotion(true);
    canvas.setScale(3.0);
    presenter.animatedZoomToFit();
    EXPECT_FALSE(presenter.isFitting());
    EXPECT_DOUBLE_EQ(canvas.scale(), fitted.scale) << "at once";

    motion.setReduceMotion(false);
    canvas.setScale(3.0);
    presenter.animatedZoomToFit();
    scheduler.advance(EditorPresenter::kFitSeconds / 2);
    ASSERT_TRUE(presenter.isFitting());
    ASSERT_TRUE(canvas.cameraAnimationInterrupter);
    canvas.cameraAnimationInterrupter();   // what a pan or zoom gesture calls
    const double held = canvas.scale();
    scheduler.advance(1);
    EXPECT_FALSE(presenter.isFitting());
    EXPECT_EQ(canvas.scale(), held) << "the gesture keeps the camera where it is";
}

TEST_F(EditorFixture, CalledFlowsSignatureAndNameRefresh)
{
    Workflow* called = addFlow(QStringLiteral("Alpha"));
    const QUuid missing = QUuid::createUuid();
    Workflow* caller = addFlow(QStringLiteral("Caller"));
    WorkflowNodePtr node = caller->addNode(QStringLiteral("action.run_ferrowisp"), QPointF(0, 0));
    node->setConfigValue(QStringLiteral("runSpec"),
                         runSpecCalling({{called->id(), QStringLiteral("Alpha")}, {missing, QStringLiteral("Gone")}}));
    ASSERT_TRUE(store.save(*caller).has_value());

    EditorPresenter& presenter = open(caller);
    const QString calledText = uuidText(called->id());
    const QString missingText = uuidText(missing);
    const QStringList parts = calledText < missingText
                                  ? QStringList{calledText + ":Alpha", missingText + ":" + QChar(0x2205)}
                                  : QStringList{missingText + ":" + QChar(0x2205), calledText + ":Alpha"};
    EXPECT_EQ(presenter.calledFlowsSignature(), parts.join('|'));
    EXPECT_EQ(presenter.missingSubflowWarning(), QStringLiteral("This flow runs 1 missing flow (Gone)."));
    // The names match: showing the screen saved nothing.
    EXPECT_FALSE(presenter.autoSave().hasPendingSave());

    called->setName(QStringLiteral("Beta"));
    EXPECT_TRUE(presenter.calledFlowsSignature().contains(calledText + ":Beta"));
    EXPECT_TRUE(presenter.autoSave().hasPendingSave());
    const auto spec = RunFerrowispSpec::fromNodeConfig(node->config());
    EXPECT_EQ(spec.invocations[0].cachedName, QStringLiteral("Beta"));
    scheduler.advance(0.5);
    presenter.autoSave().waitForWrites();
    EXPECT_FALSE(presenter.autoSave().hasPendingSave());
    presenter.refreshCalledFlowNames();
    EXPECT_FALSE(presenter.autoSave().hasPendingSave());

    // A flow that calls nothing has no signature and is never saved by it.
    Workflow* plain = addFlow(QStringLiteral("Plain"));
    EditorPresenter& other = open(plain);
    EXPECT_EQ(other.calledFlowsSignature(), QString());
    EXPECT_EQ(other.missingSubflowWarning(), std::nullopt);
    other.refreshCalledFlowNames();
    EXPECT_FALSE(other.autoSave().hasPendingSave());
}

TEST_F(EditorFixture, TheRouterHeldRunIsSelectedAfterItsDelay)
{
    Workflow* flow = addFlow(QStringLiteral("From sidebar"), {QStringLiteral("trigger.input")});
    const QUuid runID = QUuid::createUuid();
    router.open(flow, runID);
    EditorPresenter& presenter = open(flow);
    EXPECT_EQ(router.pendingRunID(), std::nullopt);
    EXPECT_TRUE(presenter.uiState().isDrawerExpanded());
    EXPECT_EQ(presenter.workflowVM().history().selectedRunID(), std::nullopt);
    scheduler.advance(0.19);
    EXPECT_EQ(presenter.workflowVM().history().selectedRunID(), std::nullopt);
    scheduler.advance(0.01);
    EXPECT_EQ(presenter.workflowVM().history().selectedRunID(), runID);
}

TEST_F(EditorFixture, ExportAndShareNameSafelyAndReportFailures)
{
    Workflow* flow = addFlow(QStringLiteral("Reports/2024: Q1"), {QStringLiteral("trigger.input")});
    EditorPresenter& presenter = open(flow);
    EXPECT_EQ(presenter.suggestedExportFileName(), QStringLiteral("Reports-2024- Q1.json"));

    const QString path = folder.filePath(presenter.suggestedExportFileName());
    ASSERT_TRUE(presenter.exportFlow(path).has_value());
    auto back = WorkflowExporter().importFile(path);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->front()->name(), flow->name());

    // The panels open in the Documents folder, or at home without one, not
    // in the folder the process was started from.
    for (const bool documents : {true, false}) {
        SCOPED_TRACE(documents ? "with Documents" : "without Documents");
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const ScopedEnvironment environment{{"HOME", home.path()}, {"XDG_CONFIG_HOME", home.filePath("config")}};
        if (documents)
            ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        const QString expected = documents ? home.filePath(QStringLiteral("Documents")) : home.path();
        EXPECT_EQ(EditorPresenter::fileDialogFolder(), expected);
        EXPECT_EQ(presenter.suggestedExportPath(), expected + QStringLiteral("/Reports-2024- Q1.json"));
    }

    auto unwritable = presenter.exportFlow(folder.filePath(QStringLiteral("no/such/folder/x.json")));
    ASSERT_FALSE(unwritable.has_value());
    EXPECT_TRUE(unwritable.error().startsWith(QStringLiteral("The file could not be written")));

    auto shared = presenter.shareFlow();
    ASSERT_TRUE(shared.has_value());
    EXPECT_EQ(handoff.revealed, QStringList{*shared});
    handoff.shows = false;
    EXPECT_FALSE(presenter.shareFlow().has_value());
}

TEST(ViewedRunPill, ShowsMonthDayHourAndMinuteWithoutSeconds)
{
    const QDateTime start(QDate(2026, 12, 16), QTime(9, 41, 32, 250));
    struct Case {
        QLocale locale;
        const char* text;
    };
    const Case cases[] = {
        {QLocale::c(), "Viewing run from Dec 16, 09:41"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "Viewing run from Dec 16, 09:41"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "Viewing run from Dec 16, 9:41 AM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(EditorPresenter::viewedRunText(start, c.locale).toStdString(), c.text);
    }

    // Every locale: the minute is there and the seconds are not.
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
        const QString text = EditorPresenter::viewedRunText(start, locale);
        EXPECT_TRUE(text.contains(locale.toString(41))) << locale.name().toStdString() << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(locale.toString(32))) << locale.name().toStdString() << ": " << text.toStdString();
    }
}

// An editor opened on a flow with stored runs shows one run everywhere: the
// newest is the selected run, so the pill, the drawer's mark, the canvas's
// statuses and the inspector's execution data all show it, before any row
// is clicked.
TEST_F(EditorFixture, AReopenedEditorShowsTheNewestRunEverywhere)
{
    Workflow* flow = addFlow(QStringLiteral("Reopened"), {QStringLiteral("trigger.input"), QStringLiteral("utility.log")});
    const QList<QUuid> nodes = flow->nodes().keys();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-60);
    QUuid newest;
    for (int i = 0; i < 2; ++i) {
        ExecutionRun run{QUuid::createUuid(), flow->id(), start.addSecs(i), start.addSecs(i).addMSecs(30),
                         i == 0 ? ExecutionRunStatus::Completed : ExecutionRunStatus::Failed, {}};
        for (const QUuid& id : nodes) {
            auto record = NodeExecutionRecord::started(id, flow->node(id)->displayName(), flow->node(id)->typeID(),
                                                       run.startTime);
            record.endTime = run.startTime.addMSecs(10);
            record.status = i == 0 ? NodeExecutionStatus::success() : NodeExecutionStatus::failed(QStringLiteral("no"));
            record.inputPayload = Payload{{"n", PayloadValue::number(i)}};
            run.storeRecord(record);
        }
        ASSERT_TRUE(services.executions().save(run).has_value());
        newest = run.id;
    }

    EditorPresenter& presenter = open(flow);
    WorkflowViewModel& model = presenter.workflowVM();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.history().runs().size() == 2; }, 10000));
    EXPECT_EQ(model.history().selectedRunID(), newest);
    ASSERT_TRUE(presenter.viewedRunText());
    EXPECT_TRUE(model.isViewingHistoricalRun());
    for (const QUuid& id : nodes) {
        EXPECT_TRUE(flow->node(id)->executionStatus().is(NodeExecutionStatus::Kind::failed)) << "the canvas";
        const auto record = viewedRunRecord(model, id);
        ASSERT_TRUE(record) << "the inspector";
        EXPECT_EQ(record->inputPayload, (Payload{{"n", PayloadValue::number(1)}}));
    }
}
