#include "modelfixture.h"
#include "engine/subflowplayback.h"
#include "store/viewers/logviewerstore.h"
#include "store/workflowstore.h"

namespace {

NodeExecutionRecord record(const QUuid& nodeID, const QString& name, NodeExecutionStatus status, const QDateTime& at,
                           std::optional<QString> annotation = std::nullopt, std::optional<Payload> output = std::nullopt,
                           std::optional<Payload> input = std::nullopt)
{
    NodeExecutionRecord r = NodeExecutionRecord::started(nodeID, name, QStringLiteral("test.step"), at);
    r.status = status;
    r.endTime = at;
    r.annotation = annotation;
    r.outputPayload = output;
    r.inputPayload = input;
    return r;
}

}  // namespace

TEST_F(ModelFixture, HistoryPagesByTheOldestStoredRunShownWithoutDuplicates)
{
    kit.add("T", "trigger.manual");
    kit.add("G", "test.gate");
    kit.connect("T", "G");
    for (int i = 0; i < 120; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    EXPECT_EQ(vm.history().runs().size(), 50);
    EXPECT_EQ(vm.history().totalRunCount(), 120);
    EXPECT_TRUE(vm.history().hasMoreRuns());

    // A run in progress puts its placeholder first, and another run is
    // stored meanwhile: neither may shift the pages.
    vm.run(std::nullopt, {}, false);
    storedRun(-5);
    vm.history().loadMore();
    vm.history().loadMore();  // overlapping: ignored while a page is on its way
    settle();
    EXPECT_EQ(vm.history().runs().size(), 101);
    EXPECT_TRUE(vm.history().hasMoreRuns());
    vm.history().loadMore();
    settle();
    EXPECT_EQ(vm.history().runs().size(), 121);
    EXPECT_FALSE(vm.history().hasMoreRuns());
    vm.history().loadMore();
    settle();
    EXPECT_EQ(vm.history().runs().size(), 121);

    QSet<QUuid> ids;
    for (const ExecutionRun& run : vm.history().runs())
        ids.insert(run.id);
    EXPECT_EQ(ids.size(), 121) << "no run twice";
    for (qsizetype i = 2; i < vm.history().runs().size(); ++i)
        EXPECT_GE(vm.history().runs()[i - 1].startTime, vm.history().runs()[i].startTime) << "newest first";

    gate.open();
    ASSERT_TRUE(waitIdle());
}

namespace {

QList<QUuid> idsOf(const QList<ExecutionRun>& runs)
{
    QList<QUuid> ids;
    for (const ExecutionRun& run : runs)
        ids << run.id;
    return ids;
}

}  // namespace

// Runs of the flow stored from elsewhere while its editor is open (a fired
// trigger's headless run, the tray, an assistant) join the history at their
// place by time and once, pushing the oldest off the page; a run older than
// the oldest shown waits for its page, so the next pages neither repeat nor
// skip a run.
TEST_F(ModelFixture, RunsStoredElsewhereJoinTheHistoryAtTheirPlace)
{
    kit.add("T", "trigger.manual");
    kit.add("A", "test.step");
    kit.connect("T", "A");
    for (int i = 0; i < 120; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    ASSERT_EQ(vm.history().runs().size(), 50);
    const auto shown = [&](const QUuid& id) -> const ExecutionRun* {
        for (const ExecutionRun& run : vm.history().runs()) {
            if (run.id == id)
                return &run;
        }
        return nullptr;
    };
    const auto expectNewestFirstOnce = [&] {
        QSet<QUuid> ids;
        const QList<ExecutionRun>& runs = vm.history().runs();
        for (qsizetype i = 0; i < runs.size(); ++i) {
            ids.insert(runs[i].id);
            if (i > 0)
                EXPECT_GT(runs[i - 1].startTime, runs[i].startTime) << "newest first, at " << i;
        }
        EXPECT_EQ(ids.size(), runs.size()) << "no run twice";
    };

    // Through the launcher, as a trigger's run that the editor did not play.
    RunLauncher::Request request{.flow = kit.flow};
    request.options.showStatusesOnFlow = false;
    const QUuid headless = launcher.start(std::move(request)).placeholder.id;
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(headless) && shown(headless)->status != ExecutionRunStatus::Running; },
                                10000));
    settle();
    EXPECT_EQ(vm.history().runs().first().id, headless);
    EXPECT_EQ(shown(headless)->status, ExecutionRunStatus::Completed) << "announced once its end is stored";
    EXPECT_EQ(vm.history().runs().size(), 50) << "the oldest left the page";
    EXPECT_EQ(vm.history().totalRunCount(), 121);
    EXPECT_TRUE(vm.history().hasMoreRuns());

    // Stored and announced as the coordinator does with a record of its own:
    // one among the runs on show, one below the oldest of them.
    const ExecutionRun between = announcedRun(900.5);
    const ExecutionRun older = announcedRun(949.5);
    settle();
    EXPECT_TRUE(shown(between.id));
    EXPECT_FALSE(shown(older.id)) << "left to its page";
    EXPECT_EQ(vm.history().runs().size(), 50);
    EXPECT_EQ(vm.history().totalRunCount(), 123);
    EXPECT_TRUE(vm.history().hasMoreRuns());
    vm.history().loadMore();
    vm.history().loadMore();  // ignored while a page is on its way
    settle();
    EXPECT_EQ(vm.history().runs().size(), 100);
    vm.history().loadMore();
    settle();
    EXPECT_EQ(vm.history().runs().size(), 123);
    EXPECT_FALSE(vm.history().hasMoreRuns());
    EXPECT_TRUE(shown(older.id));
    expectNewestFirstOnce();
}

// An editor left open on a busy flow: each stored run joins with a read of
// what came after the newest shown, and the list keeps one page, or what
// the user paged to, however many runs come. A burst larger than the page
// shows the newest page, and paging on from it skips nothing.
TEST_F(ModelFixture, AStreamOfStoredRunsKeepsTheHistoryBounded)
{
    kit.add("T", "trigger.manual");
    for (int i = 0; i < 120; ++i)
        storedRun(2000 - i);
    WorkflowViewModel& vm = open();
    const auto newest = [&](qint64 count) {
        auto rows = executions.runs(kit.flow->id(), count, 0);
        EXPECT_TRUE(rows.has_value());
        QList<QUuid> ids;
        for (const ExecutionRunSummary& row : *rows)
            ids << row.id;
        return ids;
    };

    double secondsAgo = 1000;
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 20; ++i)
            announcedRun(secondsAgo -= 1);
        settle();
        ASSERT_EQ(vm.history().runs().size(), 50) << "after batch " << batch;
    }
    EXPECT_EQ(idsOf(vm.history().runs()), newest(50));
    EXPECT_EQ(vm.history().totalRunCount(), 320);
    EXPECT_TRUE(vm.history().hasMoreRuns());

    // More than a page between two reads: the newest page, and the next
    // page goes on right below it.
    for (int i = 0; i < 60; ++i)
        storedRun(secondsAgo -= 1);
    announcedRun(secondsAgo -= 1);
    settle();
    EXPECT_EQ(idsOf(vm.history().runs()), newest(50));
    vm.history().loadMore();
    settle();
    EXPECT_EQ(idsOf(vm.history().runs()), newest(100));

    // What the user paged to stays on show.
    for (int i = 0; i < 30; ++i)
        announcedRun(secondsAgo -= 1);
    settle();
    EXPECT_EQ(idsOf(vm.history().runs()), newest(100));
    EXPECT_EQ(vm.history().totalRunCount(), 411);
}

// A run the user chose in the drawer stays selected, and its record on show,
// while trigger events run in the editor and runs stored elsewhere push it
// off the page; a run started by hand takes the selection.
TEST_F(ModelFixture, ARunTheUserChoseStaysSelectedWhileRunsComeAndGo)
{
    kit.add("T", "trigger.manual");
    kit.add("A", "test.step");
    kit.connect("T", "A");
    for (int i = 0; i < 3; ++i)
        storedRun(1000 - i);
    WorkflowViewModel& vm = open();
    const QUuid chosen = vm.history().runs().last().id;
    vm.history().selectRun(chosen);

    int handedOn = 0;
    vm.session().runTriggerEvent(kit.id("T"), Payload{{"n", PayloadValue::number(1)}},
                                 [&](const QUuid&, const Payload&) { ++handedOn; });
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_EQ(handedOn, 0);
    EXPECT_EQ(vm.history().runs().size(), 4);
    EXPECT_EQ(vm.history().selectedRunID(), chosen) << "a trigger's run leaves the choice";

    for (int i = 0; i < 60; ++i)
        announcedRun(500 - i);
    settle();
    ASSERT_EQ(vm.history().runs().size(), 50);
    EXPECT_FALSE(idsOf(vm.history().runs()).contains(chosen));
    EXPECT_EQ(vm.history().selectedRunID(), chosen);
    ASSERT_TRUE(vm.history().selectedRun());
    EXPECT_EQ(vm.history().selectedRun()->id, chosen) << "its record stays on show off the page";

    vm.run(std::nullopt, {}, false);
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().liveRunID()) << "a run by hand takes the selection";
    ASSERT_TRUE(waitIdle());
    settle();
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().runs().first().id);
}

TEST_F(ModelFixture, APastRunShowsItsStatusesPathAndViewers)
{
    kit.add("T", "trigger.manual");
    kit.add("Q", "test.step");
    kit.add("Y", "test.step");
    kit.add("N", "test.step");
    kit.add("S", "test.step");
    kit.add("D", "test.step");
    kit.add("L", "utility.log_viewer");
    const QUuid tq = kit.connect("T", "Q");
    const QUuid yes = kit.connect("Q", "Y", "outlet_yes");
    const QUuid no = kit.connect("Q", "N", "outlet_no");
    const QUuid fromS = kit.connect("S", "Y");
    const QUuid fromD = kit.connect("D", "N");
    const QDateTime at = clock.now();

    struct Case {
        const char* name;
        std::optional<QString> annotation;
        std::optional<Payload> output;
        QSet<QUuid> lit;
    };
    const Case cases[] = {
        {"a branch annotated yes", QStringLiteral("Yes"), std::nullopt, {tq, yes}},
        {"evaluation text without a yes", std::nullopt,
         Payload{{"_eval.result", PayloadValue::string("x == 1 → No")}}, {tq, no}},
        {"evaluation text with a yes", std::nullopt,
         Payload{{"_eval.result", PayloadValue::string("x == 1 → Yes")}}, {tq, yes}},
        {"a number evaluation is never yes", std::nullopt, Payload{{"_eval.result", PayloadValue::number(1)}}, {tq, no}},
        {"no annotation and no output", std::nullopt, std::nullopt, {tq}},
    };
    QList<QUuid> runIDs;
    for (const Case& c : cases) {
        ExecutionRun run{QUuid::createUuid(), kit.flow->id(), at, at, ExecutionRunStatus::Completed, {}};
        run.storeRecord(record(kit.id("T"), "T", NodeExecutionStatus::success(), at));
        run.storeRecord(record(kit.id("Q"), "Q", NodeExecutionStatus::success(), at, c.annotation, c.output));
        run.storeRecord(record(kit.id("S"), "S", NodeExecutionStatus::success(), at, QStringLiteral("Elsewhere")));
        run.storeRecord(record(kit.id("D"), "D", NodeExecutionStatus::disabled(), at, QStringLiteral("off")));
        run.storeRecord(record(kit.id("L"), "L", NodeExecutionStatus::success(), at, std::nullopt, std::nullopt,
                               Payload{{"auth", PayloadValue::string("Bearer s3cr3t-token")},
                                       {"body", PayloadValue::string("{\"a\": 1}")}}));
        ASSERT_TRUE(executions.save(run).has_value());
        runIDs << run.id;
    }
    kit.add("New", "test.step");  // added after the runs
    WorkflowViewModel& vm = open();
    ASSERT_EQ(vm.history().runs().size(), qsizetype(std::size(cases)));

    vm.startStreamingGlow(kit.id("S"));
    const QSet<QUuid> streaming = vm.streamingGlowConnectionIDs();
    EXPECT_EQ(streaming, QSet<QUuid>{fromS});
    for (qsizetype i = 0; i < runIDs.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        vm.history().selectRun(runIDs[i]);
        ASSERT_TRUE(vm.isViewingHistoricalRun());
        const QUuid token = vm.canvasRefreshToken();
        vm.applyRunAnnotations();
        EXPECT_NE(vm.canvasRefreshToken(), token);
        EXPECT_EQ(vm.historicalGlowConnectionIDs(), cases[i].lit)
            << "an annotation naming no outlet lights nothing; a disabled node lights nothing";
    }
    EXPECT_FALSE(vm.historicalGlowConnectionIDs().contains(fromD));
    EXPECT_TRUE(kit.node("D")->executionStatus().is(NodeExecutionStatus::Kind::disabled));
    EXPECT_FALSE(kit.node("D")->executionAnnotation());
    EXPECT_TRUE(kit.node("New")->executionStatus().is(NodeExecutionStatus::Kind::idle));

    // The log viewer shows its recorded input again, structured and masked.
    const PayloadValue shown = logViewers.payloads().value(kit.id("L"));
    ASSERT_EQ(shown.type(), PayloadValue::Type::Json);
    EXPECT_FALSE(shown.jsonData().value("auth").text().contains("s3cr3t-token"));
    EXPECT_EQ(shown.jsonData().value("body").type(), PayloadValue::Type::Json);

    EXPECT_EQ(vm.history().lastRunInputKeys(kit.id("L")).size(), 2);
    EXPECT_EQ(vm.history().lastRunInputKeys(kit.id("L")).first().path, "auth");

    vm.clearRunAnnotations();
    EXPECT_TRUE(vm.historicalGlowConnectionIDs().isEmpty());
    EXPECT_EQ(vm.streamingGlowConnectionIDs(), streaming) << "clearing leaves the streaming glow";
    EXPECT_FALSE(logViewers.payloads().contains(kit.id("L")));
    vm.resetRunPresentation(false);
    EXPECT_TRUE(vm.streamingGlowConnectionIDs().isEmpty());

    vm.history().selectRun(QUuid::createUuid());
    EXPECT_FALSE(vm.history().selectedRun());
}

TEST_F(ModelFixture, ARunStartedElsewhereIsFollowedWithItsFailures)
{
    kit.add("T", "trigger.manual");
    kit.add("A", "test.step");
    kit.add("B", "test.step");
    kit.add("C", "test.step");
    const ExecutionRun stored = storedRun(1, ExecutionRunStatus::Running);
    WorkflowViewModel& vm = open();

    vm.session().mirrorExternalRunIfNeeded();
    EXPECT_FALSE(vm.session().isRunning()) << "no run of the flow: nothing to follow";

    const QUuid elsewhere = registry.beginRun(kit.flow->id());
    registry.updateProgress(elsewhere, kit.id("T"), NodeExecutionStatus::success());
    registry.updateProgress(elsewhere, kit.id("A"), NodeExecutionStatus::failed("boom"));
    registry.updateProgress(elsewhere, QUuid::createUuid(), NodeExecutionStatus::success());
    registry.updateProgress(elsewhere, kit.id("B"), NodeExecutionStatus::running());
    vm.session().mirrorExternalRunIfNeeded();
    EXPECT_TRUE(vm.session().isRunning() && vm.session().isMirroringExternalRun() && vm.shouldExpandDrawer());
    EXPECT_TRUE(kit.node("T")->executionStatus().is(NodeExecutionStatus::Kind::success));
    EXPECT_TRUE(kit.node("A")->executionStatus().is(NodeExecutionStatus::Kind::failed)) << "a failure shows as one";
    EXPECT_TRUE(kit.node("B")->executionStatus().is(NodeExecutionStatus::Kind::running));
    EXPECT_TRUE(kit.node("C")->executionStatus().is(NodeExecutionStatus::Kind::idle));
    settle();
    EXPECT_EQ(vm.history().liveRunID(), stored.id);
    EXPECT_EQ(vm.history().selectedRunID(), stored.id);

    ExecutionRun done = stored;
    done.status = ExecutionRunStatus::Completed;
    done.storeRecord(record(kit.id("C"), "C", NodeExecutionStatus::success(), clock.now()));
    ASSERT_TRUE(executions.save(done).has_value());
    registry.endRun(elsewhere);
    vm.session().mirrorExternalRunIfNeeded();
    EXPECT_FALSE(vm.session().isRunning());
    EXPECT_FALSE(vm.history().liveRunID());
    settle();
    EXPECT_EQ(vm.history().selectedRunID(), stored.id);
    EXPECT_TRUE(kit.node("C")->executionStatus().is(NodeExecutionStatus::Kind::success))
        << "the stored run is shown with its real statuses";
    EXPECT_TRUE(kit.node("A")->executionStatus().is(NodeExecutionStatus::Kind::idle));

    // While the model runs the flow itself, nothing else is followed.
    kit.add("G", "test.gate");
    kit.connect("T", "G");
    kit.connect("T", "A");
    kit.connect("T", "B");
    kit.connect("T", "C");
    vm.run(std::nullopt, {}, false);
    const QUuid other = registry.beginRun(kit.flow->id());
    vm.session().mirrorExternalRunIfNeeded();
    EXPECT_FALSE(vm.session().isMirroringExternalRun());
    registry.endRun(other);
    gate.open();
    ASSERT_TRUE(waitIdle());
}

TEST_F(ModelFixture, InlineEditsOfACalledFlowAreSavedOnceAndNeverLost)
{
    WorkflowStore flows(db.manager(), clock);
    EditorFlow called(types, clock), second(types, clock);
    called.add("X", "test.step");
    called.add("X2", "test.step");
    second.add("Y", "test.step");
    ASSERT_TRUE(flows.save(*called.flow).has_value());
    ASSERT_TRUE(flows.save(*second.flow).has_value());
    kit.add("R", "test.step");
    WorkflowViewModel& vm = open();
    const auto storedConfig = [&](const QUuid& flowID, const QUuid& nodeID) {
        cache.waitForSaves();
        auto loaded = flows.loadAll();
        if (!loaded)
            return AnyCodable::Map{};
        for (const auto& flow : *loaded) {
            if (flow->id() == flowID)
                return flow->node(nodeID)->config();
        }
        return AnyCodable::Map{};
    };

    vm.selection().setNodeIDs({kit.id("R")});
    vm.beginSharedFlowEdit(kit.id("R"), called.flow->id(), called.id("X"));
    ASSERT_TRUE(vm.sharedFlowEditVM());
    EXPECT_TRUE(vm.selection().nodeIDs().isEmpty());
    EXPECT_EQ(cache.holdCount(called.flow->id()), 1);
    WorkflowViewModel* child = vm.sharedFlowEditVM();
    EXPECT_EQ(child->previewCacheFlowID(), called.flow->id());
    child->updateNodeConfig(called.id("X"), "k", AnyCodable(1));
    child->updateNodeConfig(called.id("X"), "k", AnyCodable(2));
    EXPECT_TRUE(arming.calls.isEmpty());

    vm.beginSharedFlowEdit(kit.id("R"), called.flow->id(), called.id("X2"));
    EXPECT_EQ(vm.sharedFlowEditVM(), child) << "another node of the same flow only moves the selection";
    EXPECT_EQ(child->selection().nodeIDs(), QSet<QUuid>{called.id("X2")});
    EXPECT_EQ(cache.holdCount(called.flow->id()), 1);

    // Switching flows writes the waiting edit before the hold goes.
    vm.beginSharedFlowEdit(kit.id("R"), second.flow->id(), second.id("Y"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.holdCount(called.flow->id()) == 0; }, 10000));
    EXPECT_EQ(storedConfig(called.flow->id(), called.id("X")).value("k"), AnyCodable(2));

    vm.sharedFlowEditVM()->updateNodeConfig(second.id("Y"), "k", AnyCodable(7));
    scheduler.advance(0.2);
    vm.endSharedFlowEdit();
    EXPECT_FALSE(vm.sharedFlowEditTarget());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.holdCount(second.flow->id()) == 0; }, 10000));
    EXPECT_EQ(storedConfig(second.flow->id(), second.id("Y")).value("k"), AnyCodable(7))
        << "ending within the quiet time writes the change at once";
    vm.endSharedFlowEdit();  // none open: nothing

    // A switch to a flow that cannot be loaded leaves no target and no hold.
    vm.beginSharedFlowEdit(kit.id("R"), called.flow->id(), called.id("X"));
    vm.beginSharedFlowEdit(kit.id("R"), QUuid::createUuid(), QUuid::createUuid());
    EXPECT_FALSE(vm.sharedFlowEditTarget());
    EXPECT_FALSE(vm.sharedFlowEditVM());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.holdCount(called.flow->id()) == 0; }, 10000));
    vm.endSharedFlowEdit();
    EXPECT_EQ(cache.holdCount(called.flow->id()), 0);

    RunNodePreviewSession& session = vm.previewSession();
    EXPECT_EQ(&vm.previewSession(), &session);
    EXPECT_EQ(playback.session(kit.flow->id()), &session);
}

// A called flow that is armed fires by itself: a change to its trigger made
// through a preview card reaches its running trigger, as an edit in its own
// editor does, or the flow goes on firing as it was (a schedule on its old
// interval, a trigger switched off still firing).
TEST_F(ModelFixture, AnArmedCalledFlowsTriggersFollowItsInlineEdits)
{
    WorkflowStore flows(db.manager(), clock);
    EditorFlow called(types, clock);
    called.add("T", "trigger.manual");
    called.add("X", "test.step");
    ASSERT_TRUE(flows.save(*called.flow).has_value());
    kit.add("R", "test.step");
    WorkflowViewModel& vm = open();
    arming.armed.insert(called.flow->id());

    vm.beginSharedFlowEdit(kit.id("R"), called.flow->id(), called.id("T"));
    WorkflowViewModel* child = vm.sharedFlowEditVM();
    ASSERT_TRUE(child);
    child->updateNodeConfig(called.id("X"), "k", AnyCodable(1));
    child->updateNodeConfig(called.id("T"), "interval", AnyCodable(QStringLiteral("30s")));
    child->updateNodeConfig(called.id("T"), "interval", AnyCodable(QStringLiteral("45s")));
    EXPECT_TRUE(arming.calls.isEmpty()) << "not between two keystrokes";
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, QStringList{"refresh"}) << "once the typing stopped; a step's edit asks nothing";

    child->setNodeDisabled(called.id("T"), true);
    EXPECT_EQ(arming.updated, QList<QUuid>{called.id("T")}) << "switched off, it stops firing";
    scheduler.advance(WorkflowViewModel::kInlineSaveDelay);
    cache.waitForSaves();
    const auto stored = flows.loadAll();
    ASSERT_TRUE(stored);
    for (const auto& flow : *stored) {
        if (flow->id() == called.flow->id())
            EXPECT_TRUE(flow->node(called.id("T"))->isDisabled()) << "and is written before the edit ends";
    }

    // An edit ended within the pause still reaches the trigger.
    arming.calls.clear();
    child->updateNodeConfig(called.id("T"), "interval", AnyCodable(QStringLiteral("1m")));
    vm.endSharedFlowEdit();
    EXPECT_EQ(arming.calls, QStringList{"refresh"});
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, QStringList{"refresh"}) << "and only once";
    cache.waitForSaves();
}
