#include "coordinatorfixture.h"

#include "engine/workflowengine.h"
#include "platform/mainthreadcall.h"
#include "store/storedflowreader.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kTimer = QStringLiteral("trigger.schedule");
const QString kFile = QStringLiteral("trigger.file_changed");
const QString kWebhook = QStringLiteral("trigger.webhook");
const QString kProcess = QStringLiteral("emitter.process");
const QString kLog = QStringLiteral("utility.log");

// A stand-in for the open editor's model.
class FakeEditor final : public QObject, public WorkflowViewModelHandle {
public:
    void runTriggerEvent(const QUuid& trigger, const Payload& payload,
                         std::function<void(const QUuid&, const Payload&)> handoff) override
    {
        runs << std::make_pair(std::optional<QUuid>(trigger), payload);
        handoffs << std::move(handoff);
    }
    void runAndWait(const std::optional<QUuid>& trigger, const Payload&,
                    std::function<void(std::optional<ExecutionRun>)> done) override
    {
        if (busy) {
            done(std::nullopt);
            return;
        }
        ExecutionRun run = ExecutionRun::started(flowID, QDateTime::currentDateTimeUtc());
        run.status = ExecutionRunStatus::Completed;
        run.endTime = run.startTime;
        if (trigger) {
            NodeExecutionRecord record = NodeExecutionRecord::started(*trigger, QStringLiteral("T"), kTimer, run.startTime);
            record.status = NodeExecutionStatus::success();
            record.annotation = QStringLiteral("fired");
            run.storeRecord(record);
        }
        done(run);
    }
    std::optional<QString> lastError() const override { return error; }
    void setLastError(const std::optional<QString>& message) override { error = message; }
    void startStreamingGlow(const QUuid& node) override { glowFrom << node; }
    void clearStreamingGlow() override { ++glowCleared; }
    void refreshCanvas() override { ++refreshes; }

    QUuid flowID;
    bool busy = false;
    QList<std::pair<std::optional<QUuid>, Payload>> runs;
    QList<std::function<void(const QUuid&, const Payload&)>> handoffs;
    std::optional<QString> error;
    QList<QUuid> glowFrom;
    int glowCleared = 0;
    int refreshes = 0;
};

using TriggerCoordinatorTest = CoordinatorFixture;

}  // namespace

TEST_F(TriggerCoordinatorTest, ArmsEnabledTriggersOnceAndRefusesFlowsWhoseTriggersAreAllDisabled)
{
    auto flow = makeFlow({kTimer, kWebhook, kLog});
    EXPECT_EQ(coordinator->arm(flow), TriggerCoordinator::ArmOutcome::Armed);
    EXPECT_EQ(liveTriggers, 2);
    FakeTrigger* timer = triggerOf(nodeOfType(*flow, kTimer));
    EXPECT_EQ(coordinator->arm(flow), TriggerCoordinator::ArmOutcome::Armed);
    EXPECT_EQ(liveTriggers, 2) << "arming an armed flow leaves its triggers alone";
    EXPECT_EQ(triggerOf(nodeOfType(*flow, kTimer)), timer);
    EXPECT_EQ(storedEnabled(flow->id()), true);

    auto off = makeFlow({kTimer, kLog});
    off->node(nodeOfType(*off, kTimer))->setDisabled(true);
    FakeEditor editor;
    coordinator->setActiveViewModel(off->id(), &editor, &editor);
    EXPECT_EQ(coordinator->arm(off), TriggerCoordinator::ArmOutcome::NoEnabledTrigger);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_EQ(storedEnabled(off->id()), false);
    EXPECT_EQ(editor.error, TriggerCoordinator::allTriggersDisabledArmMessage());
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(off->id()));

    auto noTrigger = makeFlow({kLog});
    EXPECT_EQ(coordinator->arm(noTrigger), TriggerCoordinator::ArmOutcome::Armed);
    EXPECT_TRUE(coordinator->managers().value(noTrigger->id())->activeNodeIDs().isEmpty());

    coordinator->disarm(flow->id());
    EXPECT_EQ(liveTriggers, 0);
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(flow->id()));
    EXPECT_EQ(storedEnabled(flow->id()), false) << "disarming stores the flow as switched off";
}

TEST_F(TriggerCoordinatorTest, MasterSwitchSweepAndLaunchArmTheStoredEnabledFlows)
{
    auto a = makeFlow({kTimer, kLog});
    auto b = makeFlow({kTimer, kLog});
    auto stoppedFlow = makeFlow({kTimer, kLog}, /*enabled=*/false);

    preferences.setValue(PreferenceKeys::allTriggersDisabled, true);
    coordinator->armAllOnLaunch();
    QCoreApplication::processEvents();
    EXPECT_TRUE(coordinator->armedWorkflowIDs().isEmpty()) << "launch arms nothing while the master switch is on";

    // Arming one flow turns the switch off and brings every enabled flow back.
    EXPECT_EQ(coordinator->arm(a), TriggerCoordinator::ArmOutcome::Armed);
    EXPECT_FALSE(preferences.boolValue(PreferenceKeys::allTriggersDisabled, true));
    ASSERT_TRUE(processEventsUntil([&] { return coordinator->armedWorkflowIDs().size() == 2; }));
    EXPECT_TRUE(coordinator->armedWorkflowIDs().contains(b->id()));
    EXPECT_EQ(liveTriggers, 2) << "each flow armed once";

    // disarmAll keeps the stored flags: a launch arms the same flows again.
    coordinator->disarmAll();
    EXPECT_EQ(liveTriggers, 0);
    EXPECT_TRUE(coordinator->armedWorkflowIDs().isEmpty());
    EXPECT_EQ(storedEnabled(a->id()), true);
    coordinator->armAllOnLaunch();
    ASSERT_TRUE(processEventsUntil([&] { return coordinator->armedWorkflowIDs().size() == 2; }));
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(stoppedFlow->id()));
}

// Switching flows on and off is no edit: after a restart every armed flow is
// stored as on again, which used to stamp its edit time, so the library said
// "Updated 3 min ago" and moved flows nobody had touched to the front.
TEST_F(TriggerCoordinatorTest, ArmingDisarmingAndLaunchKeepTheEditTime)
{
    const QDateTime edited = QDateTime::fromSecsSinceEpoch(clock.now().toSecsSinceEpoch() - 180, Qt::UTC);
    const auto storedAt = [&](std::shared_ptr<Workflow> flow) {
        flow->setUpdatedAt(edited);
        EXPECT_TRUE(store.save(*flow).has_value());
        return flow;
    };
    auto armed = storedAt(makeFlow({kTimer, kLog}, true, false));
    auto refused = makeFlow({kTimer, kLog}, true, false);
    refused->node(nodeOfType(*refused, kTimer))->setDisabled(true);
    storedAt(refused);
    const auto updatedAt = [&](const QUuid& id) {
        QCoreApplication::processEvents();  // the enabled flags are stored after the current event
        auto flow = store.workflow(id);
        return flow && *flow ? (*flow)->updatedAt() : QDateTime();
    };

    coordinator->armAllOnLaunch();
    ASSERT_TRUE(processEventsUntil([&] { return coordinator->armedWorkflowIDs().contains(armed->id()); }));
    EXPECT_EQ(storedEnabled(armed->id()), true);
    EXPECT_EQ(storedEnabled(refused->id()), false) << "refused at launch: stored as switched off";
    EXPECT_EQ(updatedAt(armed->id()), edited);
    EXPECT_EQ(updatedAt(refused->id()), edited);

    coordinator->disarm(armed->id());
    EXPECT_EQ(storedEnabled(armed->id()), false);
    EXPECT_EQ(updatedAt(armed->id()), edited);
    EXPECT_EQ(coordinator->arm(armed), TriggerCoordinator::ArmOutcome::Armed);
    EXPECT_EQ(storedEnabled(armed->id()), true);
    EXPECT_EQ(updatedAt(armed->id()), edited);

    // A real edit still counts: stamped with the flow's clock and stored, it
    // moves the flow to the front.
    clock.advance(60);
    auto loaded = store.workflow(armed->id());
    ASSERT_TRUE(loaded && *loaded);
    auto edit = Workflow::fromSnapshot((*loaded)->snapshot(), scope.registry(), clock);
    edit->addNode(kLog, QPointF(400, 0));
    ASSERT_TRUE(store.save(*edit).has_value());
    EXPECT_GT(updatedAt(armed->id()), edited);
    auto order = store.loadNames();
    ASSERT_TRUE(order.has_value());
    EXPECT_EQ(order->front().id, armed->id());
}

TEST_F(TriggerCoordinatorTest, NodeTogglesAndTheWebhookSwitch)
{
    auto flow = makeFlow({kTimer, kWebhook, kLog});
    FakeEditor editor;
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    coordinator->arm(flow);
    TriggerManager* manager = coordinator->managers().value(flow->id());
    const QUuid timer = nodeOfType(*flow, kTimer);
    const QUuid webhook = nodeOfType(*flow, kWebhook);

    flow->node(timer)->setDisabled(true);
    coordinator->updateTriggerNode(*flow, timer);
    EXPECT_FALSE(manager->hasTrigger(timer));
    EXPECT_FALSE(editor.error) << "another trigger is still enabled";
    flow->node(webhook)->setDisabled(true);
    coordinator->updateTriggerNode(*flow, webhook);
    EXPECT_EQ(editor.error, TriggerCoordinator::allTriggersDisabledFireMessage());
    EXPECT_TRUE(coordinator->armedWorkflowIDs().contains(flow->id())) << "the flow stays armed";
    flow->node(timer)->setDisabled(false);
    coordinator->updateTriggerNode(*flow, timer);
    EXPECT_TRUE(manager->hasTrigger(timer));
    EXPECT_FALSE(editor.error) << "enabling a trigger clears exactly that message";
    flow->node(webhook)->setDisabled(false);
    coordinator->updateTriggerNode(*flow, webhook);
    ASSERT_TRUE(store.save(*flow).has_value());

    preferences.setValue(QStringLiteral("somethingElse"), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(liveTriggers, 2);
    preferences.setValue(PreferenceKeys::webhookEnabled, false);
    ASSERT_TRUE(processEventsUntil([&] { return !manager->hasTrigger(webhook); }));
    EXPECT_TRUE(manager->hasTrigger(timer)) << "other triggers keep running";
    preferences.remove(PreferenceKeys::webhookEnabled);  // absent counts as on
    ASSERT_TRUE(processEventsUntil([&] { return manager->hasTrigger(webhook); }));
    EXPECT_EQ(liveTriggers, 2);
}

// Edits of an armed flow's trigger nodes restart only those triggers; a
// trigger nobody edited keeps running (a webhook keeps its registration). A
// fire handed on by a trigger that has gone meanwhile, its node deleted and
// the flow stored without it, still runs from the version that held it.
TEST_F(TriggerCoordinatorTest, RefreshingAnArmedFlowRestartsOnlyTheEditedTriggers)
{
    auto flow = makeFlow({kTimer, kWebhook, kLog});
    FakeEditor editor;
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    coordinator->arm(flow);
    TriggerManager* manager = coordinator->managers().value(flow->id());
    const QUuid timer = nodeOfType(*flow, kTimer);
    const QUuid webhook = nodeOfType(*flow, kWebhook);
    FakeTrigger* hook = triggerOf(webhook);
    const auto copyOf = [&](const Workflow& from) {
        return std::shared_ptr<Workflow>(Workflow::fromSnapshot(from.snapshot(), scope.registry(), clock));
    };
    ASSERT_EQ(madeTriggers, 2);

    // The timer's interval changed and a second timer came: two new triggers.
    const auto timerFires = triggerOf(timer)->onFired;
    auto edited = copyOf(*flow);
    edited->node(timer)->setConfigValue(QStringLiteral("interval"), AnyCodable(QStringLiteral("1h")));
    const QUuid added = edited->addNode(kTimer, QPointF(0, 300))->id();
    coordinator->refreshTriggers(edited);
    EXPECT_EQ(madeTriggers, 4);
    EXPECT_EQ(liveTriggers, 3);
    EXPECT_TRUE(manager->hasTrigger(added));
    EXPECT_EQ(manager->trigger(webhook), hook) << "the webhook nobody edited keeps its trigger";
    EXPECT_TRUE(hook->started);
    coordinator->refreshTriggers(copyOf(*edited));
    EXPECT_EQ(madeTriggers, 4) << "nothing changed, nothing restarts";

    // The webhook and the added timer deleted, and the flow stored so: an
    // edit made after the flow was armed (and stored) is stamped later.
    const auto webhookFires = hook->onFired;
    clock.advance(60);
    auto trimmed = copyOf(*edited);
    trimmed->removeNode(webhook);
    trimmed->removeNode(added);
    ASSERT_TRUE(store.save(*trimmed).has_value());
    coordinator->refreshTriggers(trimmed);
    EXPECT_EQ(liveTriggers, 1);
    EXPECT_FALSE(manager->hasTrigger(webhook));
    EXPECT_TRUE(coordinator->armedWorkflowIDs().contains(flow->id()));
    EXPECT_FALSE(editor.error);

    // Events the gone triggers had accepted before: the editor's flow does
    // not decide for them (it hands them on), each becomes a stored run.
    webhookFires(Payload{{QStringLiteral("body"), PayloadValue::string(QStringLiteral("late"))}});
    timerFires(Payload{});
    ASSERT_TRUE(processEventsUntil([&] { return editor.runs.size() == 2; }));
    for (qsizetype i = 0; i < editor.handoffs.size(); ++i)
        editor.handoffs[i](*editor.runs[i].first, editor.runs[i].second);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto runs = storedRuns(flow->id());
        return registry.activeRuns().isEmpty() && runs.size() == 2
               && std::none_of(runs.cbegin(), runs.cend(), [](const auto& run) { return run.status == u"running"; });
    }));
    QSet<QUuid> startedFrom;
    for (const ExecutionRunSummary& summary : storedRuns(flow->id())) {
        EXPECT_EQ(summary.status, QStringLiteral("completed"));
        const ExecutionRun run = ExecutionStore::makeRun(summary);
        for (const QUuid& id : {timer, webhook}) {
            if (run.nodeResults.contains(id))
                startedFrom.insert(id);
        }
    }
    EXPECT_EQ(startedFrom, (QSet<QUuid>{timer, webhook})) << "the deleted webhook's event ran from its node";
}

TEST_F(TriggerCoordinatorTest, HeadlessRunStoresPlaceholderThenFinalRecordAndAnnounces)
{
    auto flow = makeFlow({kTimer, kLog});
    coordinator->arm(flow);
    blockRuns = true;
    triggerOf(nodeOfType(*flow, kTimer))->emitFire(Payload{{QStringLiteral("n"), PayloadValue::number(1)}});
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));

    auto runs = storedRuns(flow->id());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().status, QStringLiteral("running")) << "the placeholder is stored while the run goes";
    EXPECT_TRUE(registry.runningWorkflowIDs().contains(flow->id()));
    const QString id = flow->id().toString();
    EXPECT_EQ(notices, QStringList{QStringLiteral("ferrowisps.workflowRunStarted ") + id});

    gate.open();
    ASSERT_TRUE(processEventsUntil([&] { return registry.activeRuns().isEmpty(); }));
    runs = storedRuns(flow->id());
    ASSERT_EQ(runs.size(), 1) << "the final record replaces the placeholder under one id";
    EXPECT_EQ(runs.first().status, QStringLiteral("completed"));
    EXPECT_EQ(notices.last(), QStringLiteral("ferrowisps.workflowRunFinished ") + id);
}

// A fired trigger runs its flow as last stored (an edit saved since it was
// armed takes effect), read off the main thread: while the read waits (a
// busy disk, a save holding the store), the fire has been taken, the run
// shows as running, and the main thread is free; the run starts once the
// read is back.
TEST_F(TriggerCoordinatorTest, AFireRunsTheStoredFlowReadOffTheMainThread)
{
    auto flow = makeFlow({kTimer, kLog});
    coordinator->arm(flow);
    const QUuid timer = nodeOfType(*flow, kTimer);
    const QUuid log = nodeOfType(*flow, kLog);
    std::unique_ptr<Workflow> edited = Workflow::fromSnapshot(flow->snapshot());
    const auto added = edited->addNode(kLog, QPointF(300, 0));
    edited->addConnection(log, QStringLiteral("outlet_output"), added->id(),
                          QStringLiteral("inlet_input"));
    ASSERT_TRUE(store.save(*edited).has_value());

    std::promise<void> releaseReads;
    const std::shared_future<void> readsReleased = releaseReads.get_future().share();
    coordinator->flowReads().setBeforeReadForTesting([readsReleased] { readsReleased.wait(); });
    triggerOf(timer)->emitFire(Payload{});
    runQueuedMainThreadWork();
    EXPECT_TRUE(registry.runningWorkflowIDs().contains(flow->id())) << "taken in and shown while its flow is read";
    EXPECT_TRUE(notices.isEmpty()) << "not started before its flow is read";

    releaseReads.set_value();
    ASSERT_TRUE(processEventsUntil([&] {
        const auto runs = storedRuns(flow->id());
        return registry.activeRuns().isEmpty() && runs.size() == 1 && runs.first().status == u"completed";
    }));
    const ExecutionRun run = ExecutionStore::makeRun(storedRuns(flow->id()).first());
    EXPECT_TRUE(run.nodeResults.contains(added->id())) << "the node saved since arming ran";
}

// A burst of fires (a thousand files at once) is handled in slices: the
// main thread gets a turn between them, so a click or a redraw never waits
// for the whole burst. Every fire still becomes its own run, in the order
// the fires came, and fires still waiting when the coordinator goes run too.
TEST_F(TriggerCoordinatorTest, ABurstOfFiresStartsItsRunsASliceAtATime)
{
    coordinator.reset();
    makeCoordinator(std::chrono::milliseconds(0));  // no time for more than one fire a turn
    auto flow = makeFlow({kTimer, kLog});
    coordinator->arm(flow);
    const QUuid timer = nodeOfType(*flow, kTimer);
    blockRuns = true;
    for (int n = 0; n < 5; ++n)
        triggerOf(timer)->emitFire(Payload{{QStringLiteral("n"), PayloadValue::number(n)}});
    runQueuedMainThreadWork(1);
    EXPECT_EQ(registry.activeRuns().size(), 0) << "the burst is taken in before its first slice";
    // Each run starts when its flow's read comes back, a turn after its fire
    // is taken (at a time of its own here, so the records sort as started).
    const auto readsBack = [&] {
        ASSERT_TRUE(coordinator->flowReads().waitForReads(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    };
    for (int slice = 1; slice <= 5; ++slice) {
        clock.advance(1);
        readsBack();
        runQueuedMainThreadWork(1);
        EXPECT_EQ(registry.activeRuns().size(), slice) << "one fire a turn";
    }
    for (int last = 0; last < 2; ++last) {
        clock.advance(1);
        readsBack();
        runQueuedMainThreadWork(1);
    }
    gate.open();
    ASSERT_TRUE(processEventsUntil([&] {
        const auto runs = storedRuns(flow->id());
        return registry.activeRuns().isEmpty() && runs.size() == 5
               && std::none_of(runs.begin(), runs.end(), [](const auto& run) { return run.status == u"running"; });
    }));
    const auto runs = storedRuns(flow->id());  // newest first
    for (int n = 0; n < 5; ++n) {
        const auto stored = executions.run(runs[4 - n].id);
        ASSERT_TRUE(stored && *stored);
        const auto record = ExecutionStore::makeRun(**stored).nodeResults.value(timer);
        ASSERT_TRUE(record.outputPayload);
        EXPECT_EQ(record.outputPayload->data.value(QStringLiteral("n")).doubleValue(), n) << "in the order fired";
    }

    // Fires still waiting for their slice when the coordinator goes are run
    // and stored all the same.
    blockRuns = false;
    for (int n = 0; n < 3; ++n)
        triggerOf(timer)->emitFire(Payload{});
    runQueuedMainThreadWork(2);
    coordinator.reset();
    EXPECT_EQ(storedRuns(flow->id()).size(), 8);
}

// The user deletes a flow while a run of it goes and more of its fires wait:
// the fires waiting for their slice and the one still on its way to the main
// thread are dropped, the run going ends, and its record does not bring the
// flow back. Another flow's fire waiting behind them still runs.
TEST_F(TriggerCoordinatorTest, ADeletedFlowsWaitingFiresAreDroppedAndItsGoingRunLeavesNoRow)
{
    coordinator.reset();
    makeCoordinator(std::chrono::milliseconds(0));  // one fire a turn
    auto doomed = makeFlow({kTimer, kLog});
    auto other = makeFlow({kTimer, kLog});
    coordinator->arm(doomed);
    coordinator->arm(other);
    FakeTrigger* timer = triggerOf(nodeOfType(*doomed, kTimer));
    blockRuns = true;
    for (int n = 0; n < 3; ++n)
        timer->emitFire(Payload{{QStringLiteral("n"), PayloadValue::number(n)}});
    triggerOf(nodeOfType(*other, kTimer))->emitFire(Payload{});
    runQueuedMainThreadWork(1);
    clock.advance(1);
    runQueuedMainThreadWork(1);
    ASSERT_EQ(registry.activeRuns().size(), 1) << "the first fire is taken in; the others wait";
    // Its flow read, its run starts as the second fire is taken in, whose
    // run waits for its own read.
    ASSERT_TRUE(coordinator->flowReads().waitForReads(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
    std::promise<void> releaseReads;
    const std::shared_future<void> readsReleased = releaseReads.get_future().share();
    coordinator->flowReads().setBeforeReadForTesting([readsReleased] { readsReleased.wait(); });
    runQueuedMainThreadWork(1);
    ASSERT_EQ(registry.activeRuns().size(), 2);
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));
    timer->emitFire(Payload{});  // handed over, not taken in yet

    ASSERT_TRUE(store.deleteWorkflow(doomed->id()).has_value());
    coordinator->forgetDeleted(doomed->id());
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(doomed->id()));
    releaseReads.set_value();
    gate.open();
    ASSERT_TRUE(processEventsUntil([&] {
        const auto runs = storedRuns(other->id());
        return registry.activeRuns().isEmpty() && runs.size() == 1 && runs.first().status == u"completed";
    }));
    runQueuedMainThreadWork();

    const QString started = QStringLiteral("ferrowisps.workflowRunStarted ") + doomed->id().toString();
    EXPECT_EQ(notices.count(started), 1) << "no fire waiting for the deleted flow started a run";
    auto stored = store.workflow(doomed->id());
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(*stored) << "the run's final save wrote no placeholder";
    EXPECT_EQ(executions.runCount(doomed->id()).value_or(-1), 0);
}

// A quit in the middle of a burst of files: the file changes not run yet are
// dropped (no one was answered for them, and the files are still there),
// rather than each started only to be stopped, which held the quit for
// seconds; a fire of another kind still waiting becomes its run.
TEST_F(TriggerCoordinatorTest, AQuitDropsTheFileChangesNotRunYetAndRunsTheOtherFires)
{
    coordinator.reset();
    makeCoordinator(std::chrono::milliseconds(0));  // one fire a turn
    auto files = makeFlow({kFile, kLog});
    auto timed = makeFlow({kTimer, kLog});
    coordinator->arm(files);
    coordinator->arm(timed);
    FakeTrigger* watcher = triggerOf(nodeOfType(*files, kFile));
    for (int n = 0; n < 3000; ++n)
        watcher->emitFire(Payload{{QStringLiteral("path"), PayloadValue::string(QStringLiteral("/in/%1").arg(n))}});
    triggerOf(nodeOfType(*timed, kTimer))->emitFire(Payload{});
    runQueuedMainThreadWork(2);  // the burst taken in, its first slice run

    coordinator.reset();
    // The one or two the slices started before the quit, not the thousands
    // still waiting.
    EXPECT_LT(executions.runCount(files->id()).value_or(-1), 5);
    EXPECT_EQ(executions.runCount(timed->id()).value_or(-1), 1) << "the timer's fire still ran";
}

namespace {

QStringList firedWarnings;

void captureFiredWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        firedWarnings << message;
}

}  // namespace

// A fire reads only the fired flow from the store, so an edit saved since
// arming runs and no other stored flow is read: a damaged row of another
// flow, which any read of the whole library reports, stays unread.
TEST_F(TriggerCoordinatorTest, AFireLoadsOnlyTheFiredFlow)
{
    auto flow = makeFlow({kTimer, kLog});
    auto other = makeFlow({kTimer, kLog});
    coordinator->arm(flow);
    const auto idText = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); };
    {
        auto session = database.session();
        ASSERT_TRUE(session.execute(QStringLiteral("PRAGMA foreign_keys = OFF")).has_value());
        ASSERT_TRUE(session.execute(QStringLiteral("UPDATE nodes SET id = 'damaged' WHERE id = '%1'")
                                        .arg(idText(nodeOfType(*other, kLog))))
                        .has_value());
        ASSERT_TRUE(session.execute(QStringLiteral("PRAGMA foreign_keys = ON")).has_value());
    }
    const QUuid log = nodeOfType(*flow, kLog);
    ASSERT_TRUE(database.session()
                    .execute(QStringLiteral("UPDATE nodes SET custom_name = 'Edited' WHERE id = '%1'").arg(idText(log)))
                    .has_value());

    firedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureFiredWarnings);
    triggerOf(nodeOfType(*flow, kTimer))->emitFire(Payload{});
    const bool ended = processEventsUntil([&] {
        const auto runs = storedRuns(flow->id());
        return registry.activeRuns().isEmpty() && !runs.isEmpty() && runs.first().status != u"running";
    });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(firedWarnings.filter(QStringLiteral("damaged")).isEmpty()) << firedWarnings.join(u'\n').toStdString();
    const auto stored = executions.run(storedRuns(flow->id()).first().id);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(ExecutionStore::makeRun(**stored).nodeResults.value(log).nodeName, QStringLiteral("Edited"))
        << "the stored edit ran, not the armed copy";

    // The same damage is reported by a read of the whole library.
    firedWarnings.clear();
    qInstallMessageHandler(captureFiredWarnings);
    EXPECT_TRUE(store.loadAll().has_value());
    qInstallMessageHandler(previous);
    EXPECT_FALSE(firedWarnings.filter(QStringLiteral("damaged")).isEmpty());
}

TEST_F(TriggerCoordinatorTest, FiresRouteToErrorsEditorsStreamsAndTheLoopPause)
{
    auto flow = makeFlow({kTimer, kLog});
    FakeEditor editor;
    editor.flowID = flow->id();
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    coordinator->arm(flow);
    const QUuid timer = nodeOfType(*flow, kTimer);
    flow->node(timer)->setCustomName(QStringLiteral("Every hour"));

    // A trigger error shows on the node and the editor; nothing runs.
    triggerOf(timer)->emitFire(Payload{{QStringLiteral("_triggerError"), PayloadValue::string(QStringLiteral("boom"))}});
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.error, QStringLiteral("[Every hour] boom"));
    EXPECT_EQ(flow->node(timer)->executionStatus().text(), QStringLiteral("boom"));
    EXPECT_TRUE(editor.runs.isEmpty());
    coordinator->handleTriggerFired(flow->id(), flow, QUuid::createUuid(),
                                    Payload{{QStringLiteral("_triggerError"), PayloadValue::string(QStringLiteral("x"))}});
    EXPECT_EQ(editor.error, QStringLiteral("[Trigger] x"));

    // With the editor open the fire runs there, and what the editor hands
    // back runs headless; closed, headless.
    triggerOf(timer)->emitFire(Payload{});
    QCoreApplication::processEvents();
    ASSERT_EQ(editor.runs.size(), 1);
    EXPECT_EQ(editor.runs.first().first, timer);
    editor.handoffs.first()(timer, Payload{});
    ASSERT_TRUE(processEventsUntil([&] { return storedRuns(flow->id()).size() == 1 && registry.activeRuns().isEmpty(); }));
    coordinator->removeActiveViewModel(flow->id());
    triggerOf(timer)->emitFire(Payload{});
    ASSERT_TRUE(processEventsUntil([&] { return storedRuns(flow->id()).size() == 2 && registry.activeRuns().isEmpty(); }));
}

TEST_F(TriggerCoordinatorTest, FileTriggerSuppressionAndLoopPause)
{
    auto flow = makeFlow({kFile, kLog});
    FakeEditor editor;
    coordinator->arm(flow);
    const QUuid file = nodeOfType(*flow, kFile);
    const Payload payload{{QStringLiteral("filePath"), PayloadValue::file(QStringLiteral("/tmp/own-output.txt"))}};

    suppressor.suppress(flow->id(), {QStringLiteral("/tmp/own-output.txt")}, 5);
    triggerOf(file)->emitFire(payload);
    QCoreApplication::processEvents();
    EXPECT_TRUE(storedRuns(flow->id()).isEmpty()) << "the flow's own write starts nothing";
    EXPECT_FALSE(breaker.state(flow->id())) << "and is not counted";
    clock.advance(10);

    // Each fire right after the previous run completed: the sixth run pauses.
    int runs = 0;
    for (; runs < 5; ++runs) {
        triggerOf(file)->emitFire(payload);
        ASSERT_TRUE(processEventsUntil([&] { return int(storedRuns(flow->id()).size()) == runs + 1
                                                    && registry.activeRuns().isEmpty(); }));
        clock.advance(1);
    }
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    QList<QUuid> paused;
    QObject::connect(coordinator.get(), &TriggerCoordinator::workflowPausedForLoop, &editor,
                     [&](const QUuid& id) { paused << id; });
    FakeTrigger* trigger = triggerOf(file);
    trigger->emitFire(payload);
    QCoreApplication::processEvents();
    ASSERT_TRUE(processEventsUntil([&] { return storedRuns(flow->id()).size() == 6; }));
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(flow->id()));
    EXPECT_FALSE(flow->isEnabled());
    EXPECT_EQ(storedEnabled(flow->id()), false);
    EXPECT_EQ(editor.error, TriggerCoordinator::loopPauseMessage());
    EXPECT_EQ(pauseNotices, QStringList{QStringLiteral("Flow")});
    EXPECT_EQ(paused, QList<QUuid>{flow->id()}) << "announced, so the library's own flow goes off at once";
    const auto pause = storedRuns(flow->id()).first();
    EXPECT_EQ(pause.status, QStringLiteral("failed"));
    const ExecutionRun record = ExecutionStore::makeRun(pause);
    ASSERT_EQ(record.nodeResults.size(), 1);
    EXPECT_EQ(record.nodeResults.value(file).error, TriggerCoordinator::loopPauseMessage());
    EXPECT_EQ(record.nodeResults.value(file).nodeTypeID, kFile);
}

// Distinct files arriving one after another, each right after the previous
// run completed, are work: every one runs. Files the flow wrote itself (their
// events late past the suppression window) still pause it as a loop.
TEST_F(TriggerCoordinatorTest, BurstOfDistinctFilesRunsButOwnWritesPause)
{
    auto flow = makeFlow({kFile, kLog});
    coordinator->arm(flow);
    const QUuid file = nodeOfType(*flow, kFile);
    auto fileAt = [](const QString& path) { return Payload{{QStringLiteral("filePath"), PayloadValue::file(path)}}; };

    constexpr int burst = 12;
    for (int i = 0; i < burst; ++i) {
        FakeTrigger* trigger = triggerOf(file);
        ASSERT_NE(trigger, nullptr) << "paused as a loop after " << i << " distinct files";
        trigger->emitFire(fileAt(QStringLiteral("/tmp/inbox/new-%1.txt").arg(i)));
        ASSERT_TRUE(processEventsUntil([&] { return int(storedRuns(flow->id()).size()) == i + 1
                                                    && registry.activeRuns().isEmpty(); }));
        clock.advance(1);
    }
    EXPECT_TRUE(coordinator->armedWorkflowIDs().contains(flow->id()));
    EXPECT_EQ(pauseNotices, QStringList{});

    // Each run writes the next file into the watched folder; its event comes
    // after the suppression window but right after the run completed. The
    // last outside file's run wrote the first: the fifth such fire is the
    // sixth of the chain.
    int runs = burst;
    for (int i = 0; i < 5; ++i) {
        const QString own = QStringLiteral("/tmp/inbox/own-%1.txt").arg(i);
        suppressor.suppress(flow->id(), {own}, 1);
        clock.advance(2);
        triggerOf(file)->emitFire(fileAt(own));
        if (i < 4) {
            ++runs;
            ASSERT_TRUE(processEventsUntil([&] { return int(storedRuns(flow->id()).size()) == runs
                                                        && registry.activeRuns().isEmpty(); }));
        }
    }
    ASSERT_TRUE(processEventsUntil([&] { return int(storedRuns(flow->id()).size()) == runs + 1; }));
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(flow->id()));
    EXPECT_EQ(pauseNotices, QStringList{QStringLiteral("Flow")});
}

// A loop is what the flow's own runs caused. Each row fires the flow's file
// trigger again and again, 2 s apart, each fire after the previous run
// completed, and says whether the flow ends up paused as a loop.
TEST_F(TriggerCoordinatorTest, PausesOnlyLoopsTheFlowsOwnRunsCause)
{
    QTemporaryDir folder;
    const QString log = folder.filePath(QStringLiteral("log.txt"));
    auto append = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    };
    // What the row's nodes write: a file the run's Write File appends to,
    // or new names, one per run.
    std::function<QString()> writeTarget;
    std::mutex targetMutex;
    const QString kWrite = QStringLiteral("action.write_file");
    const QString kScript = QStringLiteral("action.script");
    const QString kCall = QStringLiteral("action.run_ferrowisp");
    // Write File records what it wrote, as the real node does; a script's
    // writes go unrecorded.
    executors.registerExecutor(kWrite, std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
            std::lock_guard lock(targetMutex);
            const QString target = writeTarget();
            append(target, "own\n");
            suppressor.recordRun(context, {target}, 10);
            return NodeOutput::payload(input);
        }));
    executors.registerExecutor(kScript, std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
            append(log, "script\n");
            return NodeOutput::payload(input);
        }));
    // The called flow runs as a child of the calling run, as Run Flow runs it.
    auto called = makeFlow({kTimer, kWrite}, true, false);
    const WorkflowSnapshot calledSnapshot = called->snapshot();
    const QUuid calledTrigger = nodeOfType(*called, kTimer);
    executors.registerExecutor(kCall, std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
            WorkflowEngine child({.pool = pool, .loopBreaker = breaker, .types = scope.registry(),
                                  .executors = executors, .clock = clock});
            RunRequest request;
            request.flow = &calledSnapshot;
            request.triggerNodeID = calledTrigger;
            request.callStack = context.callStack();
            request.invocationBudget = context.invocationBudget();
            child.run(std::move(request));
            return NodeOutput::payload(input);
        }));

    int newName = 0;
    const auto newNames = [&] { return folder.filePath(QStringLiteral("new-%1.txt").arg(newName++)); };
    const auto appendToLog = [&] { return log; };
    struct Row {
        const char* name;
        QStringList types;
        int fires;
        std::function<QString()> target;          // what Write File writes, if the row has one
        // Before each fire: whatever happens outside; the path the watcher reports.
        std::function<QString(int fire, const QString& lastWritten)> event;
        int runs;                                 // -1: paused at the sixth fire
        int slice = 1;                            // fires that come together
    };
    const Row rows[] = {
        { "another program appends every 2 s: never paused", {kFile, kLog}, 30, {},
          [&](int, const QString&) { append(log, "outside\n"); return log; }, 30 },
        // Every other event is the run's own append; the rest come from
        // another program appending too.
        { "the flow's own Write File into the watched file: suppressed", {kFile, kWrite}, 30, appendToLog,
          [&](int fire, const QString&) { if (fire % 2 == 0) append(log, "outside\n"); return log; }, 15 },
        { "a script appending to the watched file: paused", {kFile, kScript}, 30, {},
          [&](int fire, const QString&) { if (fire == 0) append(log, "outside\n"); return log; }, -1 },
        { "a called flow writing new names into the folder: paused", {kFile, kCall}, 30, newNames,
          [&](int fire, const QString& lastWritten) {
              if (fire > 0)
                  return lastWritten;
              append(folder.filePath(QStringLiteral("dropped.txt")), "outside\n");
              return folder.filePath(QStringLiteral("dropped.txt"));
          }, -1 },
        { "a burst of 5,000 distinct files: never paused", {kFile, kLog}, 5000, {},
          [&](int fire, const QString&) { return folder.filePath(QStringLiteral("burst/%1.txt").arg(fire)); }, 5000, 50 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard lock(targetMutex);
            writeTarget = row.target;
        }
        auto flow = makeFlow(row.types);
        coordinator->arm(flow);
        const QUuid trigger = nodeOfType(*flow, kFile);
        QString lastWritten;
        int fire = 0;
        const auto armed = [&] { return coordinator->armedWorkflowIDs().contains(flow->id()); };
        while (fire < row.fires && armed()) {
            // The fires of one slice come together; the next slice's come
            // 2 s later, once every run before them completed.
            clock.advance(2);
            for (const int end = std::min(row.fires, fire + row.slice); fire < end; ++fire) {
                const QString path = row.event(fire, lastWritten);
                coordinator->handleTriggerFired(flow->id(), flow, trigger,
                                                Payload{{QStringLiteral("filePath"), PayloadValue::file(path)}});
                if (!armed())
                    break;
            }
            ASSERT_TRUE(processEventsUntil([&] { return registry.activeRuns().isEmpty(); }));
            lastWritten = folder.filePath(QStringLiteral("new-%1.txt").arg(newName - 1));
        }
        if (row.runs < 0) {
            EXPECT_EQ(fire, TriggerLoopBreaker::loopThreshold) << "paused at the sixth fire";
            EXPECT_FALSE(armed());
            // Five runs and the pause's own record.
            EXPECT_TRUE(processEventsUntil([&] { return executions.runCount(flow->id()).value_or(-1)
                                                        == TriggerLoopBreaker::loopThreshold + 1; }));
        } else {
            EXPECT_TRUE(armed());
            // A burst's records may still be on their way to the database.
            EXPECT_TRUE(processEventsUntil(
                [&] { return executions.runCount(flow->id()).value_or(-1) == row.runs; }, 60000))
                << executions.runCount(flow->id()).value_or(-1) << " runs";
        }
        coordinator->disarm(flow->id());
    }
}

// The file system stamps files with a coarse clock: waits (a tick at most)
// until a file made from now on is stamped after every run that ended so far.
static void afterTheFileClockTicks()
{
    const qint64 now = TriggerLoopBreaker::fileClockCeilingNs();
    while (TriggerLoopBreaker::fileClockFloorNs() <= now) {
    }
}

// A loop is a loop whoever causes it. Each row arms two flows on two watched
// folders, drops one file into the first from outside and then hands every
// fire the watchers would give to its flow, 2 s apart on the manual clock,
// each once the runs before it completed; it says which flow, if any, ends
// up paused, and after how many fires at most.
TEST_F(TriggerCoordinatorTest, PausesLoopsThroughSeveralFlowsButNeverOutsideWork)
{
    QTemporaryDir root;
    const QString inbox = root.filePath(QStringLiteral("inbox"));
    const QString outbox = root.filePath(QStringLiteral("outbox"));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    for (const QString& folder : {inbox, outbox, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString kMove = QStringLiteral("action.move_file");
    const QString kScript = QStringLiteral("action.script");
    const QString kCall = QStringLiteral("action.run_ferrowisp");

    // Where each flow's mover puts the file: moved as Move File moves it,
    // recorded as the flow's own change.
    QHash<QUuid, QString> destinations;
    std::mutex destinationsMutex;
    executors.registerExecutor(kMove, std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
            QString folder;
            {
                std::lock_guard lock(destinationsMutex);
                folder = destinations.value(context.workflowID().value_or(QUuid()));
            }
            const auto given = input.valueAtPath(QStringLiteral("filePath"));
            const QString from = given ? given->stringValue().value_or(QString()) : QString();
            const QString to = folder + u'/' + QFileInfo(from).fileName();
            EXPECT_TRUE(QFile::rename(from, to)) << from.toStdString();
            suppressor.recordRun(context, {from, to}, SelfEventSuppressor::ownChangeSeconds);
            return NodeOutput::payload(Payload{{QStringLiteral("filePath"), PayloadValue::file(to)}});
        }));
    // A script that writes somewhere nobody watches.
    executors.registerExecutor(kScript, std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
            QFile log(elsewhere + QStringLiteral("/script.log"));
            EXPECT_TRUE(log.open(QIODevice::Append));
            log.write("ran\n");
            return NodeOutput::payload(input);
        }));
    // A called flow runs as a child of the calling run, as Run Flow runs it.
    std::shared_ptr<Workflow> called;
    executors.registerExecutor(kCall, std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
            const WorkflowSnapshot snapshot = called->snapshot();
            WorkflowEngine child({.pool = pool, .loopBreaker = breaker, .types = scope.registry(),
                                  .executors = executors, .clock = clock});
            RunRequest request;
            request.flow = &snapshot;
            request.triggerNodeID = nodeOfType(*called, kTimer);
            request.payload = input;
            request.callStack = context.callStack();
            request.invocationBudget = context.invocationBudget();
            child.run(std::move(request));
            return NodeOutput::payload(input);
        }));

    enum class Paused { none, first, second };
    struct Row {
        const char* name;
        QStringList first;    // the inbox flow's nodes
        QStringList second;   // the outbox flow's nodes
        QStringList calledFlow; // the flow the first calls, if it calls one
        // Outside, before each fire: where the file is put by another program
        // (a fresh name each time), or nothing when it is where the flows left it.
        bool outsideEachTime;
        int fires;
        Paused paused;
        int pausedWithin = 0;
    };
    const Row rows[] = {
        {"two flows moving a file back and forth: paused, naming both", {kFile, kMove}, {kFile, kMove}, {}, false, 30,
         Paused::first, 7},
        {"a flow whose called flow moves the file, and a mover back: paused", {kFile, kCall}, {kFile, kMove},
         {kTimer, kMove}, false, 30, Paused::first, 7},
        {"another program moving files between the folders: never", {kFile, kLog}, {kFile, kLog}, {}, true, 30,
         Paused::none},
        {"flows holding a script, files dropped 2 s apart: never", {kFile, kScript}, {kFile, kScript}, {}, true, 30,
         Paused::none},
        {"a flow calling a flow that holds a script, files dropped 2 s apart: never", {kFile, kCall}, {kFile, kLog},
         {kTimer, kScript}, true, 30, Paused::none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        pauseNotices.clear();
        auto first = makeFlow(row.first);
        first->setName(QStringLiteral("Inbox to outbox"));
        auto second = makeFlow(row.second);
        second->setName(QStringLiteral("Outbox to inbox"));
        called = row.calledFlow.isEmpty() ? nullptr : makeFlow(row.calledFlow, true, false);
        {
            std::lock_guard lock(destinationsMutex);
            destinations = {{first->id(), outbox}, {second->id(), inbox}};
            if (called)
                destinations.insert(called->id(), outbox);
        }
        coordinator->arm(first);
        coordinator->arm(second);
        const auto armed = [&](const std::shared_ptr<Workflow>& flow) {
            return coordinator->armedWorkflowIDs().contains(flow->id());
        };

        QString at;
        int fire = 0;
        for (; fire < row.fires && armed(first) && armed(second); ++fire) {
            const bool toFirst = fire % 2 == 0;
            if (fire == 0 || row.outsideEachTime) {
                // Outside: a new file, made once every run before it ended.
                afterTheFileClockTicks();
                at = (toFirst ? inbox : outbox) + QStringLiteral("/file-%1.txt").arg(fire);
                QFile file(at);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("outside\n");
            }
            clock.advance(2);
            const auto& flow = toFirst ? first : second;
            coordinator->handleTriggerFired(flow->id(), flow, nodeOfType(*flow, kFile),
                                            Payload{{QStringLiteral("filePath"), PayloadValue::file(at)}});
            ASSERT_TRUE(processEventsUntil([&] { return registry.activeRuns().isEmpty(); }));
            // Where the flow's mover put it.
            if (!row.outsideEachTime && armed(flow))
                at = (toFirst ? outbox : inbox) + u'/' + QFileInfo(at).fileName();
        }

        if (row.paused == Paused::none) {
            EXPECT_EQ(fire, row.fires);
            EXPECT_TRUE(armed(first) && armed(second));
            EXPECT_EQ(pauseNotices, QStringList());
        } else {
            const auto& pausedFlow = row.paused == Paused::first ? first : second;
            const auto& other = row.paused == Paused::first ? second : first;
            EXPECT_LE(fire, row.pausedWithin) << "paused within a few fires";
            EXPECT_FALSE(armed(pausedFlow));
            EXPECT_TRUE(armed(other)) << "one pause breaks the loop";
            EXPECT_EQ(pauseNotices, QStringList{pausedFlow->name()});
            const bool stored = processEventsUntil([&] { return !storedRuns(pausedFlow->id()).isEmpty()
                                                               && storedRuns(pausedFlow->id()).first().status == u"failed"; });
            EXPECT_TRUE(stored) << "the pause is stored with its message";
            if (stored) {
                const ExecutionRun record = ExecutionStore::makeRun(storedRuns(pausedFlow->id()).first());
                const QString message = record.nodeResults.value(nodeOfType(*pausedFlow, kFile)).error.value_or(QString());
                EXPECT_EQ(message, TriggerCoordinator::loopPauseMessage(QStringList{other->name()}));
                EXPECT_TRUE(message.contains(u'\u201C' + other->name() + u'\u201D')) << message.toStdString();
            }
        }
        coordinator->disarm(first->id());
        coordinator->disarm(second->id());
    }
}

// A script counts toward a loop only when it ran, and only for a path that
// changed while its run went on: files dropped from outside between the runs
// of a flow whose script never runs (a branch not taken) or writes
// elsewhere are work, all of them.
TEST_F(TriggerCoordinatorTest, ScriptFlowsHandleEveryOutsideFile)
{
    QTemporaryDir root;
    const QString kScript = QStringLiteral("action.script");
    std::atomic<int> scriptRuns{0};
    executors.registerExecutor(kScript, std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
            ++scriptRuns;
            return NodeOutput::payload(input);
        }));
    // The script of the second lies on no path from the trigger.
    auto ran = makeFlow({kFile, kScript});
    auto notTaken = makeFlow({kFile, kLog});
    notTaken->addNode(kScript, QPointF(300, 200));
    for (const auto& flow : {ran, notTaken}) {
        SCOPED_TRACE(flow == ran ? "the script runs" : "the script never runs");
        coordinator->arm(flow);
        const int before = scriptRuns;
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(coordinator->armedWorkflowIDs().contains(flow->id())) << "paused after " << i << " files";
            afterTheFileClockTicks();
            const QString path = root.filePath(QStringLiteral("drop-%1.txt").arg(i));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.close();
            clock.advance(2);
            coordinator->handleTriggerFired(flow->id(), flow, nodeOfType(*flow, kFile),
                                            Payload{{QStringLiteral("filePath"), PayloadValue::file(path)}});
            ASSERT_TRUE(processEventsUntil([&] { return registry.activeRuns().isEmpty(); }));
        }
        EXPECT_TRUE(coordinator->armedWorkflowIDs().contains(flow->id()));
        EXPECT_TRUE(processEventsUntil([&] { return executions.runCount(flow->id()).value_or(-1) == 10; }));
        EXPECT_EQ(scriptRuns - before, flow == ran ? 10 : 0);
        coordinator->disarm(flow->id());
    }
    EXPECT_EQ(pauseNotices, QStringList());
}

TEST_F(TriggerCoordinatorTest, EmitterFiresStreamOneRunAtATimeWithoutRecords)
{
    auto flow = makeFlow({kProcess, kLog});
    FakeEditor editor;
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    coordinator->arm(flow);
    const QUuid emitter = nodeOfType(*flow, kProcess);
    blockRuns = true;
    triggerOf(emitter)->emitFire(Payload{});
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));
    triggerOf(emitter)->emitFire(Payload{});  // dropped: a streamed run is going
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.glowFrom, QList<QUuid>{emitter}) << "streams even with the editor open";
    EXPECT_TRUE(editor.runs.isEmpty());
    gate.open();
    ASSERT_TRUE(processEventsUntil([&] { return coordinator->streamingInProgress().isEmpty(); }));
    EXPECT_EQ(editor.refreshes, 1);
    EXPECT_TRUE(storedRuns(flow->id()).isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(registry.activeRuns().size(), 1) << "the stream's registry entry stays while armed";

    coordinator->disarm(flow->id());
    EXPECT_TRUE(registry.activeRuns().isEmpty());
    EXPECT_EQ(editor.glowCleared, 1);
}

TEST_F(TriggerCoordinatorTest, AgentRunResults)
{
    auto agentFlow = [&](bool enabled, bool exposed, QStringList types = {kTimer, kLog}) {
        auto flow = makeFlow(types, enabled, false);
        flow->setAllowAgentRuns(exposed);
        EXPECT_TRUE(store.save(*flow).has_value());
        return flow;
    };
    auto ask = [&](const QUuid& id) {
        auto future = coordinator->runForAgent(id, Payload{}, 60);
        EXPECT_TRUE(processEventsUntil([&] { return future.isFinished(); }));
        return future.result();
    };
    const QUuid unknown = QUuid::createUuid();
    const auto blocked = ask(unknown);
    ASSERT_TRUE(blocked.error());
    EXPECT_EQ(blocked.error()->code, QStringLiteral("agent_blocked")) << "the switch is read before anything loads";

    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    EXPECT_EQ(ask(unknown).error()->message,
              QStringLiteral("No workflow with id ") + unknown.toString(QUuid::WithoutBraces).toUpper() + u'.');
    auto off = agentFlow(false, false);
    EXPECT_EQ(ask(off->id()).error()->message, QStringLiteral("Workflow 'Flow' is disabled."));
    auto hidden = agentFlow(true, false, {kTimer, QStringLiteral("action.script")});
    hidden->node(nodeOfType(*hidden, QStringLiteral("action.script")))
        ->setConfigValue(QStringLiteral("script"), AnyCodable(QStringLiteral("rm -rf ~/old")));
    ASSERT_TRUE(store.save(*hidden).has_value());
    EXPECT_EQ(ask(hidden->id()).error()->message,
              QStringLiteral("Workflow 'Flow' is not exposed to AI agents. Turn on \"Expose to AI agents\" for this "
                             "workflow to let an agent run it. It also contains a node that can delete files or run "
                             "scripts."));

    // Completed within the time-out, marked as an agent run.
    auto flow = agentFlow(true, true);
    const QUuid timer = nodeOfType(*flow, kTimer);
    const auto done = ask(flow->id());
    ASSERT_TRUE(done.completed());
    EXPECT_EQ(done.completed()->run.nodeResults.value(timer).annotation, QStringLiteral("_runBy:agent"));
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // The time-out wins: "running" with the id the run is stored under; a
    // second request conflicts with that id until the run ends.
    blockRuns = true;
    auto first = coordinator->runForAgent(flow->id(), Payload{}, 60);
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));
    EXPECT_FALSE(first.isFinished());
    scheduler.advance(60);
    ASSERT_TRUE(first.isFinished());
    ASSERT_TRUE(first.result().running());
    const QUuid runID = first.result().running()->runID;
    const auto conflict = ask(flow->id());
    ASSERT_TRUE(conflict.conflict());
    EXPECT_EQ(conflict.conflict()->runID, runID);
    gate.open();
    ASSERT_TRUE(processEventsUntil([&] { return coordinator->agentRunsInFlight().isEmpty(); }));
    auto stored = executions.run(runID);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ((*stored)->status, QStringLiteral("completed"));
    EXPECT_EQ(ExecutionStore::makeRun(**stored).nodeResults.value(timer).annotation, QStringLiteral("_runBy:agent"));

    // With an idle editor open the editor's run is the record.
    blockRuns = false;
    FakeEditor editor;
    editor.flowID = flow->id();
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    const auto viaEditor = ask(flow->id());
    ASSERT_TRUE(viaEditor.completed());
    EXPECT_EQ(viaEditor.completed()->run.nodeResults.value(timer).annotation, QStringLiteral("fired _runBy:agent"));
}

namespace {

QStringList capturedWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtWarningMsg)
        capturedWarnings << message;
}

}  // namespace

TEST_F(TriggerCoordinatorTest, AgentRunThroughTheEditorLogsAFailedSave)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    auto flow = makeFlow({kTimer, kLog}, true, false);
    flow->setAllowAgentRuns(true);
    ASSERT_TRUE(store.save(*flow).has_value());
    FakeEditor editor;
    editor.flowID = flow->id();
    coordinator->setActiveViewModel(flow->id(), &editor, &editor);
    // Run records can no longer be written.
    ASSERT_TRUE(database.session().execute(QStringLiteral("DROP TABLE executions")).has_value());

    capturedWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
    auto future = coordinator->runForAgent(flow->id(), Payload{}, 60);
    const bool finished = processEventsUntil([&] { return future.isFinished(); });
    qInstallMessageHandler(previous);
    ASSERT_TRUE(finished);
    ASSERT_TRUE(future.result().completed()) << "the answer still carries the run";
    const QStringList saveFailures
        = capturedWarnings.filter(QRegularExpression(QStringLiteral("^\\[Ferrowisps\\] Failed to save agent execution: .+")));
    EXPECT_EQ(saveFailures.size(), 1) << capturedWarnings.join(u'\n').toStdString();
}

TEST_F(TriggerCoordinatorTest, MarkAgentRun)
{
    const QUuid node = QUuid::createUuid();
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), clock.now());
    coordinator->markAgentRun(run, std::nullopt);
    EXPECT_TRUE(run.nodeResults.isEmpty());
    coordinator->markAgentRun(run, node);
    ASSERT_EQ(run.nodeResults.size(), 1);
    EXPECT_EQ(run.nodeResults.value(node).nodeName, QStringLiteral("Trigger"));
    EXPECT_TRUE(run.nodeResults.value(node).status.is(NodeExecutionStatus::Kind::success));
    coordinator->markAgentRun(run, node);
    EXPECT_EQ(run.nodeResults.value(node).annotation, QStringLiteral("_runBy:agent")) << "marking twice adds nothing";
    run.nodeResults[node].annotation = QString();
    coordinator->markAgentRun(run, node);
    EXPECT_EQ(run.nodeResults.value(node).annotation, QStringLiteral(" _runBy:agent"));
}

TEST_F(TriggerCoordinatorTest, ManualRunsStopOnASecondRequestAndSkipRunningFlows)
{
    auto flow = makeFlow({QStringLiteral("trigger.clipboard"), kLog});
    flow->node(nodeOfType(*flow, QStringLiteral("trigger.clipboard")))
        ->setConfigValue(QStringLiteral("testPayload"), AnyCodable(QStringLiteral("  hi  ")));
    ASSERT_TRUE(store.save(*flow).has_value());
    blockRuns = true;
    auto first = coordinator->runManually(flow->id());
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));
    EXPECT_TRUE(coordinator->isManualRunGoing(flow->id()));
    auto second = coordinator->runManually(flow->id());
    EXPECT_TRUE(second.isFinished());
    ASSERT_TRUE(processEventsUntil([&] { return first.isFinished(); }));
    auto runs = storedRuns(flow->id());
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.first().status, QStringLiteral("cancelled"));
    const ExecutionRun run = ExecutionStore::makeRun(runs.first());
    const auto input = run.nodeResults.value(nodeOfType(*flow, QStringLiteral("trigger.clipboard"))).outputPayload;
    ASSERT_TRUE(input);
    EXPECT_EQ(input->data.value(QStringLiteral("text")).stringValue(), QStringLiteral("  hi  "));

    registry.beginRun(flow->id());
    EXPECT_TRUE(coordinator->runManually(flow->id()).isFinished());
    EXPECT_EQ(storedRuns(flow->id()).size(), 1) << "a flow already running is left alone";
    EXPECT_TRUE(coordinator->runManually(QUuid::createUuid()).isFinished());
}

TEST(TriggerCoordinatorText, LoopPauseMessage)
{
    EXPECT_EQ(TriggerCoordinator::loopPauseMessage(),
              QStringLiteral("Ferrowisps paused this workflow: it appears to be re-triggering itself in a loop (5 runs "
                             "in a row, each fired by the previous run's output). Re-arm it after adjusting the flow."));
}
