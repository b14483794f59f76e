#include "modelfixture.h"
#include "support/signalcounter.h"
#include "ui/runs-model/liveterminallog.h"

#include <thread>

TEST_F(ModelFixture, RefusalsComeBeforeTheQueueAndKeepTheirOwnTexts)
{
    kit.add("T", "trigger.manual", {}, true);
    kit.add("Plain", "trigger.manual", {}, true, {});
    kit.flow->node(kit.id("Plain"))->setCustomName(std::nullopt);
    kit.add("A", "test.step");
    kit.connect("T", "A");
    WorkflowViewModel& vm = open();

    struct Case {
        const char* name;
        std::optional<QUuid> trigger;
        QString error;
    };
    const Case cases[] = {
        {"a named disabled trigger", kit.id("T"), "T is disabled — enable it to start a run."},
        {"an unnamed one takes its type's name", kit.id("Plain"), "Manual is disabled — enable it to start a run."},
        {"the Run button with every trigger off", std::nullopt,
         "All triggers are disabled — enable a trigger to run this flow."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm.run(c.trigger, {}, false);
        EXPECT_EQ(vm.lastError(), c.error);
        EXPECT_FALSE(vm.session().isRunning());
        EXPECT_TRUE(vm.session().pendingTriggers().isEmpty());
    }
}

TEST_F(ModelFixture, ValidationNamesWhatCanNeverRun)
{
    NodeTypeRegistry& t = types;
    struct Case {
        const char* name;
        std::function<void(EditorFlow&)> build;
        QStringList messages;
    };
    const Case cases[] = {
        {"empty", [](EditorFlow&) {}, {"Workflow has no nodes."}},
        {"no trigger", [](EditorFlow& f) { f.add("Rename", "test.step"); },
         {"Workflow has no trigger node. Add a trigger to start execution.",
          "Node 'Rename' is not connected to any trigger and will never execute."}},
        {"an unreachable node by its catalogue name, an unknown type by its id",
         [](EditorFlow& f) {
             f.add("T", "trigger.manual");
             f.add("A", "test.step");
             f.connect("T", "A");
             f.add("B", "test.step");
             f.flow->node(f.id("B"))->setCustomName(std::nullopt);
             f.add("C", "test.unknown");
             f.flow->node(f.id("C"))->setCustomName(std::nullopt);
         },
         {}},
        {"through a disabled node", [](EditorFlow& f) {
             f.add("T", "trigger.manual");
             f.add("D", "test.step", {}, true);
             f.add("C", "test.step");
             f.connect("T", "D");
             f.connect("D", "C");
         }, {}},
        {"lone triggers", [](EditorFlow& f) { f.add("T1", "trigger.manual"); f.add("T2", "trigger.manual"); }, {}},
        {"notes never run, so nothing needs to reach them", [](EditorFlow& f) {
             f.add("T", "trigger.manual");
             f.add("A", "test.step");
             f.connect("T", "A");
             f.add("Note", "note");
             f.add("Another note", "note");
         }, {}},
        {"a note beside no trigger", [](EditorFlow& f) { f.add("Note", "note"); },
         {"Workflow has no trigger node. Add a trigger to start execution."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorFlow flow(t, clock);
        c.build(flow);
        WorkflowViewModel vm(flow.flow, dependencies());
        QStringList expected = c.messages;
        if (QByteArray(c.name).startsWith("an unreachable")) {
            // Node map order is the flow's own; compare as sets of lines.
            const QStringList got = vm.session().validate(*flow.flow);
            EXPECT_EQ(QSet<QString>(got.cbegin(), got.cend()),
                      (QSet<QString>{"Node 'Step' is not connected to any trigger and will never execute.",
                                     "Node 'test.unknown' is not connected to any trigger and will never execute."}));
        } else {
            EXPECT_EQ(vm.session().validate(*flow.flow), expected);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !vm.history().isLoading(); }, 10000));
    }
}

TEST_F(ModelFixture, ARunPublishesItsPlaceholderAndFinishesSavedAndAnnounced)
{
    kit.add("T", "trigger.manual");
    kit.add("A", "test.step");
    kit.connect("T", "A");
    int finished = 0;
    QObject context;
    center.addObserver(Notifications::workflowRunFinished, &context, [&](const Notification& n) {
        finished += n.userInfo.value("workflowID").toUuid() == kit.flow->id();
    });
    WorkflowViewModel& vm = open();

    vm.run(std::nullopt, {}, false);
    ASSERT_TRUE(vm.session().isRunning());
    ASSERT_TRUE(vm.history().liveRunID());
    EXPECT_EQ(vm.history().runs().first().id, *vm.history().liveRunID());
    EXPECT_EQ(vm.history().runs().first().status, ExecutionRunStatus::Running);
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().liveRunID());
    ASSERT_TRUE(vm.session().liveLog());
    ASSERT_EQ(vm.session().liveLog()->streamingLines().size(), 1);
    EXPECT_TRUE(vm.session().liveLog()->streamingLines().first().line.text.startsWith("Workflow triggered: "));
    EXPECT_EQ(registry.activeRuns().size(), 1);
    EXPECT_NE(registry.activeRuns().begin().key(), *vm.history().liveRunID()) << "the registry keeps an id of its own";

    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(vm.history().liveRunID());
    EXPECT_FALSE(vm.session().liveLog());
    EXPECT_FALSE(vm.lastError());
    ASSERT_TRUE(vm.history().lastRun());
    EXPECT_EQ(vm.history().lastRun()->status, ExecutionRunStatus::Completed);
    EXPECT_EQ(vm.history().runs().first(), *vm.history().lastRun());
    EXPECT_EQ(vm.history().selectedRunID(), vm.history().lastRun()->id);
    EXPECT_EQ(vm.history().totalRunCount(), 1);
    EXPECT_EQ(vm.session().executionResults().size(), 2);
    EXPECT_TRUE(kit.node("A")->executionStatus().is(NodeExecutionStatus::Kind::success));
}

TEST_F(ModelFixture, QueuedEventsStartEachAPauseAfterTheSaveBeforeIt)
{
    kit.add("T", "trigger.manual");
    kit.add("G", "test.gate");
    kit.connect("T", "G");
    WorkflowViewModel& vm = open();

    vm.run(kit.id("T"), Payload{{"n", PayloadValue::number(1)}}, false);
    vm.run(kit.id("T"), Payload{{"n", PayloadValue::number(2)}}, false);
    vm.run(kit.id("T"), Payload{{"n", PayloadValue::number(3)}}, false);
    ASSERT_EQ(vm.session().pendingTriggers().size(), 2);
    gate.open();

    QList<double> startedAt;
    int runs = 1;
    QObject::connect(&vm.history(), &RunHistoryPager::liveRunIDChanged, [&] {
        if (vm.history().liveRunID())
            startedAt << scheduler.now(), ++runs;
    });
    for (int next = 2; next <= 3; ++next) {
        // The finished run is saved and announced, then the pause begins.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0 && !vm.session().isRunning(); }, 10000));
        EXPECT_EQ(registry.activeRuns().size(), 1) << "the entry lasts until the queued run has started";
        const double from = scheduler.now();
        scheduler.advance(0.79);
        EXPECT_EQ(runs, next - 1);
        scheduler.advance(0.01);
        EXPECT_EQ(runs, next);
        EXPECT_DOUBLE_EQ(startedAt.last() - from, 0.8);
    }
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(vm.history().totalRunCount(), 3);
}

TEST_F(ModelFixture, StopEndsOnlyItsOwnRunAndANewRunIsUnharmed)
{
    kit.add("T", "trigger.manual");
    kit.add("P", "test.pause");
    kit.add("A", "test.step");
    kit.connect("T", "P");
    kit.connect("P", "A");
    WorkflowViewModel& vm = open();

    // Another flow's run waits at a breakpoint of its own.
    const QUuid otherRun = QUuid::createUuid(), otherNode = QUuid::createUuid();
    std::stop_source otherStop;
    std::atomic<bool> otherWoke = false;
    std::thread other([&] {
        breakpoints.wait(otherRun, otherNode, otherStop.get_token());
        otherWoke = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waiterCount() == 1; }, 10000));

    vm.run(std::nullopt, {}, false);
    vm.run(kit.id("T"), {}, false);  // queued behind it
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waiterCount() == 2; }, 10000));
    const QUuid stopped = *vm.history().liveRunID();
    vm.session().stopRun();
    EXPECT_FALSE(vm.session().isRunning());
    EXPECT_TRUE(vm.session().pendingTriggers().isEmpty()) << "queued events are dropped";
    EXPECT_EQ(vm.history().runs().first().status, ExecutionRunStatus::Cancelled);
    EXPECT_TRUE(vm.history().runs().first().endTime);

    // Run again at once, before the stopped run has wound down.
    vm.run(std::nullopt, {}, false);
    const QUuid fresh = *vm.history().liveRunID();
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waitingNodes(fresh).size() == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::any_of(vm.history().runs().cbegin(), vm.history().runs().cend(), [&](const ExecutionRun& r) {
            return r.id == stopped && r.endTime && !r.nodeResults.isEmpty();
        });
    }, 10000)) << "the stopped run ends and is saved";
    EXPECT_TRUE(vm.session().isRunning()) << "the stopped run's finish leaves the new run alone";
    EXPECT_EQ(vm.history().liveRunID(), fresh);
    EXPECT_FALSE(otherWoke) << "another flow's breakpoint still waits";
    EXPECT_EQ(breakpoints.waitingNodes(otherRun).size(), 1);

    breakpoints.resumeRun(fresh);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(vm.history().lastRun()->id, fresh);
    EXPECT_EQ(vm.history().lastRun()->status, ExecutionRunStatus::Completed);
    EXPECT_TRUE(kit.node("A")->executionStatus().is(NodeExecutionStatus::Kind::success));
    EXPECT_EQ(vm.history().totalRunCount(), 2);

    breakpoints.resumeRun(otherRun);
    other.join();
}

// A run outlives the editor that started it: the model goes mid-run, and
// the run is still saved, its caller answered and its registry entry ended.
TEST_F(ModelFixture, ARunOutlivesItsEditor)
{
    kit.add("T", "trigger.manual");
    kit.add("G", "test.gate");
    kit.connect("T", "G");
    WorkflowViewModel& vm = open();

    std::optional<ExecutionRun> answered;
    vm.runAndWait(kit.id("T"), {}, [&](std::optional<ExecutionRun> run) { answered = std::move(run); });
    const QUuid started = *vm.history().liveRunID();
    ASSERT_TRUE(gate.waitForWaiter());
    model.reset();
    gate.open();

    ASSERT_TRUE(QTest::qWaitFor([&] { return answered && registry.activeRuns().isEmpty(); }, 10000));
    EXPECT_EQ(answered->id, started);
    const auto stored = executions.runs(kit.flow->id(), 10, 0);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->first().id, started);
    EXPECT_EQ(stored->first().status, QStringLiteral("completed"));
}

// A run paused at a breakpoint when its editor goes has nobody left to
// continue it: it goes on past that breakpoint and the next, ends and is
// stored. A later run in a reopened editor still stops at its breakpoints.
TEST_F(ModelFixture, ARunPausedWhenItsEditorGoesFinishes)
{
    kit.add("T", "trigger.manual");
    kit.add("P1", "test.pause");
    kit.add("P2", "test.pause");
    kit.add("A", "test.step");
    kit.connect("T", "P1");
    kit.connect("P1", "P2");
    kit.connect("P2", "A");
    WorkflowViewModel& vm = open();

    vm.run(std::nullopt, {}, false);
    const QUuid paused = *vm.history().liveRunID();
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waitingNodes(paused) == QList{kit.id("P1")}; }, 10000));
    model.reset();

    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.activeRuns().isEmpty(); }, 10000)) << "the run ends";
    EXPECT_EQ(breakpoints.waiterCount(), 0);
    const auto stored = executions.runs(kit.flow->id(), 10, 0);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1);
    EXPECT_EQ(stored->first().id, paused);
    EXPECT_EQ(stored->first().status, QStringLiteral("completed"));
    EXPECT_EQ(ExecutionStore::makeRun(stored->first()).nodeResults.size(), 4) << "every node ran";

    WorkflowViewModel& again = open();
    again.run(std::nullopt, {}, false);
    const QUuid next = *again.history().liveRunID();
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waitingNodes(next) == QList{kit.id("P1")}; }, 10000));
    breakpoints.resumeRun(next);
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waitingNodes(next) == QList{kit.id("P2")}; }, 10000));
    breakpoints.resumeRun(next);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(again.history().lastRun()->status, ExecutionRunStatus::Completed);
}

// Trigger events are never dropped: beyond a few queued behind the editor's
// run they go to their hand-off at once, and the queued ones follow when the
// editor stops or goes, or is in its pause before the next; queued starts
// made by hand are let go. An event the flow on the canvas does not validate
// for is handed on too.
TEST_F(ModelFixture, TriggerEventsTheEditorDoesNotRunAreHandedOn)
{
    kit.add("T", "trigger.manual");
    kit.add("P", "test.pause");
    kit.connect("T", "P");
    const QUuid trigger = kit.id("T");
    QList<int> handed;
    const auto handoff = [&](const QUuid& node, const Payload& payload) {
        EXPECT_EQ(node, trigger);
        handed << int(payload.data.value("n").doubleValue().value_or(-1));
    };
    const auto event = [](int n) { return Payload{{"n", PayloadValue::number(n)}}; };

    struct Case {
        const char* name;
        std::function<void(WorkflowViewModel&)> leave;
    };
    const Case cases[] = {
        {"Stop", [](WorkflowViewModel& vm) { vm.session().stopRun(); }},
        {"the editor goes", [&](WorkflowViewModel&) { model.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handed.clear();
        WorkflowViewModel& vm = open();
        vm.run(std::nullopt, {}, false);
        const QUuid running = *vm.history().liveRunID();
        ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waitingNodes(running).size() == 1; }, 10000));
        for (int n = 1; n <= RunSession::kQueuedEventLimit + 3; ++n)
            vm.runTriggerEvent(trigger, event(n), handoff);
        vm.run(std::nullopt, {}, false);
        EXPECT_EQ(handed, (QList<int>{6, 7, 8})) << "past the limit, at once";
        EXPECT_EQ(vm.session().pendingTriggers().size(), RunSession::kQueuedEventLimit + 1);

        c.leave(vm);
        ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 8; }, 10000));
        EXPECT_EQ(handed, (QList<int>{6, 7, 8, 1, 2, 3, 4, 5})) << "the queued ones in order, the start by hand let go";
        breakpoints.resumeRun(running);
        ASSERT_TRUE(QTest::qWaitFor([&] { return registry.activeRuns().isEmpty(); }, 10000));
        EXPECT_EQ(handed.size(), 8);
    }

    // Gone in the pause after a run: the event about to restart is handed on.
    handed.clear();
    WorkflowViewModel& vm = open();
    vm.run(std::nullopt, {}, false);
    const QUuid running = *vm.history().liveRunID();
    vm.runTriggerEvent(trigger, event(1), handoff);
    ASSERT_TRUE(QTest::qWaitFor([&] { return breakpoints.waitingNodes(running).size() == 1; }, 10000));
    breakpoints.resumeRun(running);
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0 && !vm.session().isRunning(); }, 10000));
    model.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return handed.size() == 1 && registry.activeRuns().isEmpty(); }, 10000));
    scheduler.advance(1.0);
    EXPECT_EQ(handed, QList<int>{1});

    // A flow on the canvas that does not validate hands the event on.
    WorkflowViewModel& again = open();
    kit.add("Loose", "test.step");
    again.runTriggerEvent(trigger, event(9), handoff);
    EXPECT_EQ(handed, (QList<int>{1, 9}));
    EXPECT_FALSE(again.session().isRunning());
    EXPECT_EQ(again.validationErrors().size(), 1);
}

// The trigger is switched off while its events wait behind the editor's run:
// at its restart each is refused and handed on to run as with the editor
// closed, and the queue moves on instead of waiting for a run that never
// comes. Switched on again, the editor runs events itself.
TEST_F(ModelFixture, EventsRefusedAtTheirRestartAreHandedOnAndTheQueueMovesOn)
{
    kit.add("T", "trigger.manual");
    kit.add("G", "test.gate");
    kit.connect("T", "G");
    const QUuid trigger = kit.id("T");
    QList<int> handed;
    const auto handoff = [&](const QUuid& node, const Payload& payload) {
        EXPECT_EQ(node, trigger);
        handed << int(payload.data.value("n").doubleValue().value_or(-1));
    };
    const auto event = [](int n) { return Payload{{"n", PayloadValue::number(n)}}; };
    WorkflowViewModel& vm = open();

    vm.runTriggerEvent(trigger, event(1), handoff);
    vm.runTriggerEvent(trigger, event(2), handoff);
    vm.runTriggerEvent(trigger, event(3), handoff);
    ASSERT_EQ(vm.session().pendingTriggers().size(), 2);
    kit.node("T")->setDisabled(true);
    gate.open();

    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0 && !vm.session().isRunning(); }, 10000));
    scheduler.advance(RunSession::kQueuedEventPause);
    EXPECT_EQ(handed, QList<int>{2}) << "refused at its restart, handed on";
    EXPECT_FALSE(vm.lastError()) << "the event ran elsewhere: no refusal to show";
    EXPECT_TRUE(vm.session().pendingTriggers().isEmpty()) << "the next one is on its way";
    scheduler.advance(RunSession::kQueuedEventPause);
    EXPECT_EQ(handed, (QList<int>{2, 3}));
    EXPECT_FALSE(vm.session().isRunning());
    EXPECT_FALSE(vm.lastError());
    ASSERT_TRUE(QTest::qWaitFor([&] { return registry.activeRuns().isEmpty(); }, 10000));

    kit.node("T")->setDisabled(false);
    vm.runTriggerEvent(trigger, event(4), handoff);
    EXPECT_TRUE(vm.session().isRunning()) << "switched on again, the editor runs it";
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(handed, (QList<int>{2, 3}));
    EXPECT_EQ(vm.history().totalRunCount(), 2);
}

TEST_F(ModelFixture, RunAndWaitAnswersWithItsOwnRun)
{
    kit.add("T", "trigger.manual");
    kit.add("G", "test.gate");
    kit.connect("T", "G");
    WorkflowViewModel& vm = open();

    QFuture<std::optional<ExecutionRun>> mine = vm.runAndWait(kit.id("T"), Payload{{"who", PayloadValue::string("agent")}});
    const QUuid started = *vm.history().liveRunID();
    EXPECT_FALSE(vm.runAndWait(kit.id("T"), {}).result()) << "busy: nothing, and nothing queued";
    EXPECT_TRUE(vm.session().pendingTriggers().isEmpty());
    vm.run(kit.id("T"), Payload{{"who", PayloadValue::string("event")}}, false);
    ASSERT_EQ(vm.session().pendingTriggers().size(), 1);
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return mine.isFinished(); }, 10000));
    ASSERT_TRUE(mine.result());
    EXPECT_EQ(mine.result()->id, started);
    const NodeExecutionRecord trigger = mine.result()->nodeResults.value(kit.id("T"));
    ASSERT_TRUE(trigger.outputPayload);
    EXPECT_EQ(trigger.outputPayload->data.value("who"), PayloadValue::string("agent"));
    scheduler.advance(0.8);
    ASSERT_TRUE(waitIdle());
    EXPECT_NE(vm.history().lastRun()->id, started) << "the queued run ran afterwards";
}

TEST_F(ModelFixture, FailuresReachTheUser)
{
    kit.add("T", "trigger.manual");
    kit.add("F", "test.fail");
    kit.connect("T", "F");
    WorkflowViewModel& vm = open();
    vm.run(std::nullopt, {}, false);
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(vm.lastError());
    EXPECT_TRUE(vm.lastError()->startsWith("F failed: ")) << vm.lastError()->toStdString();

    // A save that fails is told to the user; the run stays in memory.
    ASSERT_TRUE(db.session().execute(QStringLiteral("DROP TABLE executions")).has_value());
    kit.flow->removeNode(kit.id("F"));
    int finished = 0;
    QObject context;
    center.addObserver(Notifications::workflowRunFinished, &context, [&](const Notification&) { ++finished; });
    vm.run(std::nullopt, {}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }, 10000));
    ASSERT_TRUE(vm.lastError());
    EXPECT_TRUE(vm.lastError()->startsWith("The run could not be saved to the history: ")) << vm.lastError()->toStdString();
    EXPECT_EQ(vm.history().totalRunCount(), 1) << "the count keeps its value";
    EXPECT_EQ(vm.history().runs().first().status, ExecutionRunStatus::Completed);
    EXPECT_TRUE(waitIdle());
}

TEST_F(ModelFixture, TogglingTheSelectionIsOneUndoStep)
{
    kit.add("A", "test.step");
    kit.add("B", "test.step", {}, true);
    kit.add("C", "test.step");
    WorkflowViewModel& vm = open();
    struct Case {
        const char* name;
        QStringList selected;
        QStringList disabledBefore;
        QStringList disabledAfter;
        int actions;
    };
    const Case cases[] = {
        {"one enabled, one disabled: disable the enabled one", {"A", "B"}, {"B"}, {"A", "B"}, 1},
        {"both disabled: enable both", {"A", "B"}, {"A", "B"}, {}, 2},
        {"both enabled: disable both", {"A", "C"}, {}, {"A", "C"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : {"A", "B", "C"})
            kit.node(name)->setDisabled(c.disabledBefore.contains(name));
        QSet<QUuid> ids{QUuid::createUuid()};  // a selected id without a node is passed over
        for (const QString& name : c.selected)
            ids.insert(kit.id(name));
        vm.selection().setNodeIDs(ids);
        const qsizetype steps = vm.undoManager().undoStack().size();
        arming.updated.clear();
        vm.toggleDisabledForSelection();
        ASSERT_EQ(vm.undoManager().undoStack().size(), steps + 1);
        for (const QString& name : {"A", "B", "C"})
            EXPECT_EQ(kit.node(name)->isDisabled(), c.disabledAfter.contains(name)) << name.toStdString();
        EXPECT_EQ(arming.updated.size(), c.actions) << "each changed node reaches the coordinator";
        vm.undoManager().undo(*kit.flow);
        for (const QString& name : {"A", "B", "C"})
            EXPECT_EQ(kit.node(name)->isDisabled(), c.disabledBefore.contains(name)) << name.toStdString();
    }
    const qsizetype steps = vm.undoManager().undoStack().size();
    vm.setNodeDisabled(kit.id("A"), kit.node("A")->isDisabled());
    EXPECT_EQ(vm.undoManager().undoStack().size(), steps) << "setting the current value records nothing";
}

TEST_F(ModelFixture, EditsOfAnArmedFlowsTriggersRefreshThemAndADestructiveEditAsksAgain)
{
    NodeTypeDefinition deleting;
    deleting.id = "action.delete";
    deleting.name = "Delete";
    deleting.category = NodeCategory::Action;
    deleting.destructiveHint = [](const AnyCodable::Map& config) -> std::optional<DestructiveHint> {
        if (config.value("mode").stringValue() == QStringLiteral("delete"))
            return DestructiveHint{std::nullopt, QStringLiteral("deletes files")};
        return std::nullopt;
    };
    types.registerDefinition(deleting);
    kit.add("T", "trigger.manual");
    kit.add("D", "action.delete");
    kit.add("A", "test.step");
    WorkflowViewModel& vm = open();

    vm.updateNodeConfig(kit.id("T"), "x", AnyCodable(1));
    EXPECT_TRUE(arming.calls.isEmpty()) << "a disarmed flow is left alone";
    arming.armed.insert(kit.flow->id());
    vm.updateNodeConfig(kit.id("A"), "x", AnyCodable(1));
    EXPECT_TRUE(arming.calls.isEmpty()) << "an action's edit does not re-arm";
    vm.updateNodeConfig(kit.id("T"), "x", AnyCodable(2));
    EXPECT_TRUE(arming.calls.isEmpty()) << "the flow stays armed while its trigger is edited";
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, QStringList{"refresh"}) << "then the trigger follows the edit";

    // The edit that makes the flow destructive disarms it and asks first.
    arming.calls.clear();
    vm.updateNodeConfig(kit.id("D"), "mode", AnyCodable(QStringLiteral("delete")));
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, QStringList{"disarm"}) << "declined: the flow stays disarmed";
    ASSERT_EQ(presenter.asked.size(), 1);
    EXPECT_EQ(presenter.asked.first().message, "This workflow contains a destructive action");
    EXPECT_EQ(presenter.asked.first().informativeText,
              "When armed, the following will run automatically:\n• D — deletes files");
    EXPECT_EQ(presenter.asked.first().confirmButton, "Arm Anyway");

    arming.armed.insert(kit.flow->id());
    arming.calls.clear();
    vm.updateNodeConfig(kit.id("D"), "note", AnyCodable(QStringLiteral("same hint")));
    EXPECT_TRUE(arming.calls.isEmpty()) << "an edit that adds nothing destructive does not ask again";

    presenter.asked.clear();
    presenter.answer = true;
    vm.selection().setNodeIDs({kit.id("T"), kit.id("A")});
    EXPECT_TRUE(vm.deleteSelection());
    EXPECT_TRUE(vm.selection().nodeIDs().isEmpty());
    EXPECT_TRUE(arming.calls.isEmpty()) << "the deletion is done before the triggers follow";
    scheduler.advance(0);
    EXPECT_EQ(arming.calls, QStringList{"refresh"}) << "one refresh for the whole deletion, never a disarm";

    // Undo brings the trigger back, and the armed flow listens to it again.
    arming.calls.clear();
    vm.undoManager().undo(*kit.flow);
    ASSERT_TRUE(kit.node("T"));
    scheduler.advance(0);
    EXPECT_EQ(arming.calls, QStringList{"refresh"});
    arming.calls.clear();
    vm.selection().setNodeIDs({kit.id("A")});
    vm.undoManager().redo(*kit.flow);
    EXPECT_FALSE(kit.node("T"));
    scheduler.advance(0);
    EXPECT_EQ(arming.calls, QStringList{"refresh"});
    EXPECT_TRUE(vm.selection().nodeIDs().isEmpty()) << "what a redo removes leaves the selection";
    EXPECT_TRUE(presenter.asked.isEmpty()) << "nothing that destroys more came, nothing is asked";

    // A node added to the armed flow joins it the same way; a disarmed flow
    // is left alone.
    arming.calls.clear();
    kit.flow->addNode("trigger.manual", QPointF());
    scheduler.advance(0);
    EXPECT_EQ(arming.calls, QStringList{"refresh"});
    arming.armed.clear();
    arming.calls.clear();
    kit.flow->addNode("trigger.manual", QPointF());
    scheduler.advance(0);
    EXPECT_TRUE(arming.calls.isEmpty());
}

TEST(PendingTriggerLabel, TheFirstRuleThatApplies)
{
    struct Case {
        Payload payload;
        QString label;
    };
    const QString hundred(100, u'x');
    const Case cases[] = {
        {Payload{{"appName", PayloadValue::string("Mail")}, {"event", PayloadValue::string("launch")}}, "Mail launch"},
        {Payload{{"appName", PayloadValue::string("Mail")}, {"metric", PayloadValue::string("cpu")}}, "cpu"},
        {Payload{{"text", PayloadValue::string(hundred)}}, QString(40, u'x')},
        {Payload{{"method", PayloadValue::string("GET")}, {"path", PayloadValue::string("/a")}}, "GET /a"},
        {Payload{{"fileName", PayloadValue::string("a.txt")}, {"text", PayloadValue::string("t")}}, "a.txt"},
        {Payload{}, "Trigger event"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunSession::pendingTriggerLabel({QUuid::createUuid(), std::nullopt, c.payload}), c.label);
}
