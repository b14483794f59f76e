#include "coachfixture.h"

#include "engine/executionerror.h"
#include "store/liveflows.h"
#include "store/workflowstore.h"
#include "ui/coach/coachcontentviewwiring.h"
#include "ui/common/sharedflowlist.h"
#include "ui/library/flowimportdesk.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryarming.h"
#include "ui/library/librarystoreworker.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>

#include <mutex>

#include <gtest/gtest.h>

namespace {

using Kind = CoachState::Kind;

TEST(CoachStateTest, KeysEqualityAndSteps)
{
    EXPECT_EQ(CoachState::action(CoachStep::RunFlow).key(), "action.6");
    EXPECT_EQ(CoachState::action(CoachStep::OpenNewFlow).key(), "action.1");
    EXPECT_EQ(CoachState::Dormant.key(), "dormant");
    EXPECT_EQ(CoachState::Welcome.key(), "welcome");
    EXPECT_EQ(CoachState::End.key(), "end");
    EXPECT_EQ(CoachState(), CoachState::Dormant);

    const CoachState connect = CoachState::action(CoachStep::ConnectNodes);
    EXPECT_EQ(connect, CoachState::action(CoachStep::ConnectNodes));
    for (const CoachState& other :
         {CoachState::action(CoachStep::RunFlow), CoachState::Dormant, CoachState::Welcome, CoachState::End})
        EXPECT_NE(connect, other) << other.key().toStdString();
    EXPECT_NE(CoachState::Welcome, CoachState::End);

    EXPECT_FALSE(coachStepFromRawValue(0));
    EXPECT_FALSE(coachStepFromRawValue(7));
    EXPECT_EQ(coachStepFromRawValue(1), CoachStep::OpenNewFlow);
    EXPECT_EQ(nextCoachStep(CoachStep::ConfigureNotification), CoachStep::RunFlow);
    EXPECT_FALSE(nextCoachStep(CoachStep::RunFlow));
    // Each step points at the anchor at its own position.
    EXPECT_EQ(coachStepAnchor(CoachStep::OpenNewFlow), CoachAnchorID::NewFlowButton);
    EXPECT_EQ(coachStepAnchor(CoachStep::RunFlow), CoachAnchorID::RunButton);
    EXPECT_EQ(coachStepBody(CoachStep::OpenNewFlow),
              QString::fromUtf8("Click New Flow in the sidebar. Flows live on a canvas \u2014 each one runs on your "
                                "computer."));
}

TEST_F(CoachFixture, WrongKindHintsAnswerTheOpenFlow)
{
    kit.add("timer", "trigger.schedule");
    EXPECT_TRUE(coachStepBody(CoachStep::DragDirectoryChanged, kit.flow.get()).startsWith(QString::fromUtf8("Almost \u2014")));
    EXPECT_EQ(coachStepBody(CoachStep::DragDirectoryChanged), coachStepBody(CoachStep::DragDirectoryChanged, nullptr));
    kit.add("watch", "trigger.directory_changed");
    EXPECT_FALSE(coachStepBody(CoachStep::DragDirectoryChanged, kit.flow.get()).startsWith("Almost"));
    kit.add("wait", "action.delay");
    EXPECT_TRUE(coachStepBody(CoachStep::DragNotification, kit.flow.get()).contains("we want Notification"));
}

TEST_F(CoachFixture, TransitionsPostOnceAndMoveOneStepPerEvaluation)
{
    QStringList posted;
    center.addObserver(OnboardingNotifications::coachStateChanged, &coach,
                       [&](const Notification& note) { posted << note.userInfo.value("state").toString(); });
    buildTourFlow(true);
    WorkflowViewModel& vm = open();

    coach.evaluate(nullptr, &vm);  // dormant: nothing
    coach.start();
    coach.start();  // not dormant: nothing more
    coach.setCurrent(CoachState::Welcome);
    coach.evaluate(nullptr, &vm);
    coach.beginSteps();
    EXPECT_EQ(posted, (QStringList{"welcome", "action.1"}));

    // The flow holds the work of every step: each evaluation still moves one.
    for (int expected = 2; expected <= 6; ++expected) {
        coach.evaluate(nullptr, &vm);
        EXPECT_EQ(coach.current(), CoachState::action(*coachStepFromRawValue(expected)));
    }
    EXPECT_EQ(coach.activeWorkflowID(), kit.flow->id());
    coach.evaluate(nullptr, &vm);  // the run step ends on a result only
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::RunFlow));
    EXPECT_EQ(posted.size(), 7);

    // Reaching the end marks nothing; skip does.
    coach.setCurrent(CoachState::End);
    EXPECT_FALSE(onboarding.hasSeenOnboarding());
    coach.skip();
    EXPECT_EQ(coach.current(), CoachState::Dormant);
    EXPECT_FALSE(coach.activeWorkflowID());
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::onboardingSeen, false));
    coach.finish();  // not at the end: nothing
    EXPECT_EQ(posted.size(), 9);
}

TEST_F(CoachFixture, StepChecksOnFlows)
{
    struct Case {
        const char* what;
        CoachStep step;
        bool reversed;
        QString title;
        QString body;
        bool satisfied;
    };
    const Case cases[] = {
        {"joined", CoachStep::ConnectNodes, false, "Hi", "There", true},
        {"reversed connection", CoachStep::ConnectNodes, true, "Hi", "There", false},
        {"title of three blanks", CoachStep::ConfigureNotification, false, "   ", "There", false},
        {"title of a tab", CoachStep::ConfigureNotification, false, "\t", "There", false},
        {"title of one line break", CoachStep::ConfigureNotification, false, "\n", "There", true},
        {"empty body", CoachStep::ConfigureNotification, false, "Hi", "", false},
        {"the run step never by itself", CoachStep::RunFlow, false, "Hi", "There", false},
    };
    for (const Case& c : cases) {
        Workflow flow(QUuid::createUuid(), "F", types, clock);
        const WorkflowNodePtr watch = flow.addNode("trigger.directory_changed", {});
        const WorkflowNodePtr note = flow.addNode("action.notification", {});
        note->setConfigValue("title", AnyCodable(c.title));
        note->setConfigValue("body", AnyCodable(c.body));
        if (c.reversed)
            (void)flow.addConnection(note->id(), "outlet_output", watch->id(), "inlet_input");
        else
            (void)flow.addConnection(watch->id(), "outlet_output", note->id(), "inlet_input");
        EXPECT_EQ(CoachTourController::isStepSatisfied(c.step, &flow), c.satisfied) << c.what;
    }
    Workflow bare(QUuid::createUuid(), "F", types, clock);
    EXPECT_FALSE(CoachTourController::isStepSatisfied(CoachStep::DragNotification, &bare));
    EXPECT_FALSE(CoachTourController::isStepSatisfied(CoachStep::OpenNewFlow, nullptr));
    // A title that is not text counts as empty.
    const WorkflowNodePtr note = bare.addNode("action.notification", {});
    note->setConfigValue("title", AnyCodable(3));
    note->setConfigValue("body", AnyCodable(QStringLiteral("x")));
    EXPECT_FALSE(CoachTourController::isStepSatisfied(CoachStep::ConfigureNotification, &bare));
}

TEST_F(CoachFixture, NotificationSuccessOnly)
{
    buildTourFlow(true);
    const auto result = [&](const QString& name, NodeExecutionStatus status) {
        NodeExecutionResult row;
        row.id = QUuid::createUuid();
        row.nodeID = kit.id(name);
        row.status = status;
        return row;
    };
    const Workflow& flow = *kit.flow;
    EXPECT_FALSE(CoachTourController::notificationSucceeded({}, flow));
    EXPECT_FALSE(CoachTourController::notificationSucceeded(
        {result("note", NodeExecutionStatus::failed("x")), result("watch", NodeExecutionStatus::success()),
         result("note", NodeExecutionStatus::running())},
        flow));
    EXPECT_TRUE(CoachTourController::notificationSucceeded(
        {result("watch", NodeExecutionStatus::success()), result("note", NodeExecutionStatus::success())}, flow));
}

TEST_F(CoachFixture, FollowsOneFlowAndTheLibrarysLast)
{
    buildTourFlow(true);
    WorkflowViewModel& a = open();
    auto otherFlow = std::make_shared<Workflow>(QUuid::createUuid(), "B", types, clock);
    otherFlow->putNode(std::make_shared<WorkflowNode>(QUuid::createUuid(), "trigger.directory_changed", QPointF(),
                                                      AnyCodable::Map{}));
    WorkflowViewModel b(otherFlow, dependencies());

    coach.setActiveWorkflowID(kit.flow->id());
    coach.setCurrent(CoachState::action(CoachStep::DragDirectoryChanged));
    coach.evaluate(nullptr, &b);
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::DragDirectoryChanged));
    EXPECT_FALSE(coach.isTourFlow(*otherFlow));
    coach.evaluate(nullptr, &a);
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::DragNotification));

    // On the first step another flow becomes the followed one.
    coach.setCurrent(CoachState::action(CoachStep::OpenNewFlow));
    coach.evaluate(nullptr, &b);
    EXPECT_EQ(coach.activeWorkflowID(), otherFlow->id());
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::DragDirectoryChanged));

    // From the library [A, B]: B is followed and the step stays.
    struct NoArming final : LibraryArming {
        ArmOutcome arm(Workflow&) override { return ArmOutcome::Armed; }
        void disarm(const QUuid&) override {}
        void disarmAll() override {}
    } arming;
    WorkflowStore store(db.manager());
    BackgroundQueue writes(QStringLiteral("flow-writes"), 1);
    BackgroundQueue reads(QStringLiteral("flow-reads"), 1);
    FlowImportDesk imports;
    LiveFlows liveFlows;
    SharedFlowList flowList({[] { return std::expected<QList<WorkflowSnapshot>, QString>(); }, reads,
                             NotificationCenter::defaultCenter()});
    HomeViewModel home(HomeViewModel::Dependencies{store, writes, flowList, executions, registry, preferences, arming,
                                                   UiClock{[this] { return scheduler.now(); }, &scheduler}, types,
                                                   clock, NotificationCenter::defaultCenter(), imports, liveFlows});
    auto flowB = std::make_unique<Workflow>(QUuid::createUuid(), "B");
    auto flowA = std::make_unique<Workflow>(QUuid::createUuid(), "A");
    const QUuid idB = flowB->id();
    ASSERT_TRUE(home.addWorkflow(std::move(flowB)));
    ASSERT_TRUE(home.addWorkflow(std::move(flowA)));  // new flows go to the front
    ASSERT_EQ(home.workflows().constLast()->id(), idB);
    coach.setCurrent(CoachState::action(CoachStep::OpenNewFlow));
    coach.evaluate(&home, nullptr);
    EXPECT_EQ(coach.activeWorkflowID(), idB);
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::OpenNewFlow));
    coach.setCurrent(CoachState::action(CoachStep::DragNotification));
    coach.evaluate(&home, nullptr);  // the library counts on the first step only
    EXPECT_EQ(coach.activeWorkflowID(), idB);
    home.storeWorker().waitForIdle();
}

TEST_F(CoachFixture, PrefillFillsOnlyAnEmptyWatchAndMakesTheFolder)
{
    QDir(CoachTourController::tourFolder()).removeRecursively();
    struct Case {
        const char* what;
        std::optional<AnyCodable> watchPath;
        QString expected;
    };
    const QString folder = CoachTourController::tourFolder();
    const Case cases[] = {
        {"missing", std::nullopt, folder},
        {"empty", AnyCodable(QString()), folder},
        {"not text", AnyCodable(4), folder},
        {"a folder already", AnyCodable(QStringLiteral("/srv/inbox")), "/srv/inbox"},
    };
    for (const Case& c : cases) {
        Workflow flow(QUuid::createUuid(), "F", types, clock);
        const WorkflowNodePtr watch = flow.addNode("trigger.directory_changed", {});
        if (c.watchPath)
            watch->setConfigValue("watchPath", *c.watchPath);
        CoachTourController::prefillWatchPath(flow);
        EXPECT_EQ(watch->config().value("watchPath").stringValue(), c.expected) << c.what;
    }
    EXPECT_TRUE(folder.endsWith("/Onboarding/Watch"));
    const QFileInfo made(folder);
    EXPECT_TRUE(made.isDir());
    EXPECT_EQ(made.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(CoachFixture, FixtureDropWritesOnceAfterTheNewDelay)
{
    const QString file = CoachTourController::tourFolder() + "/welcome.txt";
    EXPECT_FALSE(coach.scheduleFixtureDrop(0.6));  // only on the run step
    EXPECT_FALSE(coach.pendingFixtureDrop());

    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    const auto first = coach.scheduleFixtureDrop(0.6);
    ASSERT_TRUE(first);
    scheduler.advance(0.5);
    const auto second = coach.scheduleFixtureDrop(0.6);  // due at 1.1 now
    EXPECT_NE(first, second);
    EXPECT_EQ(coach.pendingFixtureDrop(), second);
    scheduler.advance(0.5);
    EXPECT_FALSE(QFile::exists(file));
    scheduler.advance(0.2);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("Hi. This is your first Ferrowisps trigger.\n"));
    EXPECT_EQ(written.size(), 43);
    QFile::remove(file);
    scheduler.advance(5);
    EXPECT_FALSE(QFile::exists(file));  // the first drop never ran
}

TEST_F(CoachFixture, ShowMeHowPerformsEachStepOnTheFlow)
{
    WorkflowViewModel& vm = open();
    CoachContentViewWiring wiring(&coach, vm, center);
    coach.setCurrent(CoachState::action(CoachStep::DragDirectoryChanged));
    const auto nodesOf = [&](const QString& type) {
        QList<WorkflowNodePtr> found;
        for (const WorkflowNodePtr& node : kit.flow->nodes())
            if (node->typeID() == type)
                found << node;
        return found;
    };

    // Step 4 and 5 without their nodes: nothing changes, nothing is shown.
    EXPECT_EQ(CoachTourController::performStep4(vm).error().message,
              "performStep4 requires both trigger.directory_changed and action.notification on the canvas.");
    EXPECT_EQ(CoachTourController::performStep5(vm).error().message,
              "performStep5 requires action.notification on the canvas.");
    showMeHow(CoachStep::ConnectNodes);
    EXPECT_TRUE(kit.flow->nodes().isEmpty());

    showMeHow(CoachStep::DragDirectoryChanged);  // the first already finishes the step
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::DragNotification));
    showMeHow(CoachStep::DragDirectoryChanged);
    const QList<WorkflowNodePtr> watches = nodesOf("trigger.directory_changed");
    ASSERT_EQ(watches.size(), 2);
    for (const WorkflowNodePtr& watch : watches) {
        EXPECT_EQ(watch->config().value("watchPath").stringValue(), CoachTourController::tourFolder());
        EXPECT_EQ(watch->position(), QPointF(100, 200));
    }
    EXPECT_TRUE(QFileInfo(CoachTourController::tourFolder()).isDir());

    showMeHow(CoachStep::DragNotification);
    ASSERT_EQ(nodesOf("action.notification").size(), 1);
    const WorkflowNodePtr note = nodesOf("action.notification").first();
    EXPECT_EQ(note->position(), QPointF(450, 200));
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::ConnectNodes));

    // Step 4 joins the first trigger (by the node map's order) to the
    // notification once; a second time adds nothing.
    showMeHow(CoachStep::ConnectNodes);
    ASSERT_EQ(kit.flow->connections().size(), 1);
    const Connection joined = kit.flow->connections().first();
    EXPECT_EQ(joined.targetNodeID, note->id());
    EXPECT_EQ(joined.sourcePortID, "outlet_output");
    EXPECT_EQ(joined.targetPortID, "inlet_input");
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::ConfigureNotification));
    ASSERT_TRUE(CoachTourController::performStep4(vm));
    EXPECT_EQ(kit.flow->connections().size(), 1);

    // Step 5 keeps a title, fills the body and selects the node.
    note->setConfigValue("title", AnyCodable(QStringLiteral("Hello")));
    showMeHow(CoachStep::ConfigureNotification);
    EXPECT_EQ(note->config().value("title").stringValue(), "Hello");
    EXPECT_EQ(note->config().value("body").stringValue(), "Ferrowisps just ran.");
    EXPECT_EQ(vm.selection().nodeIDs(), QSet<QUuid>{note->id()});
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::RunFlow));

    // A title of blanks is left alone, so the step stays open.
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    note->setConfigValue("title", AnyCodable(QStringLiteral("   ")));
    showMeHow(CoachStep::ConfigureNotification);
    EXPECT_EQ(note->config().value("title").stringValue(), "   ");
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::ConfigureNotification));

    // Other objects and unknown steps are ignored.
    center.post(OnboardingNotifications::coachShowMeHowRequested, nullptr,
                {{OnboardingNotifications::coachStepKey, "two"}});
    center.post(OnboardingNotifications::coachShowMeHowRequested, nullptr,
                {{OnboardingNotifications::coachStepKey, 9}});
    EXPECT_EQ(kit.flow->nodes().size(), 3);
}

TEST_F(CoachFixture, ConnectingRefusesACycle)
{
    buildTourFlow(false);
    // The notification already reaches the trigger: the join would close a
    // cycle and is refused without an error.
    kit.flow->putConnection(
        Connection{QUuid::createUuid(), kit.id("note"), "outlet_output", kit.id("watch"), "inlet_input"});
    WorkflowViewModel& vm = open();
    EXPECT_TRUE(CoachTourController::performStep4(vm));
    EXPECT_EQ(kit.flow->connections().size(), 1);
}

TEST_F(CoachFixture, RunStepTimeOutRestartsAndOutlivesTheEditor)
{
    buildTourFlow(true, "fail");  // the notification fails: only the time-out ends the step
    WorkflowViewModel& vm = open();
    coach.setActiveWorkflowID(kit.flow->id());
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    auto wiring = std::make_unique<CoachContentViewWiring>(&coach, vm, center);

    showMeHow(CoachStep::RunFlow);  // runs and drops the file
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(wiring->runFlowTimeout());
    scheduler.advance(1);
    EXPECT_TRUE(QFile::exists(CoachTourController::tourFolder() + "/welcome.txt"));
    scheduler.advance(7);  // 8 s after the first start
    vm.run(std::nullopt, Payload{}, false);
    ASSERT_TRUE(waitIdle());
    scheduler.advance(8);  // 16 s after the first start, 8 after the second
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::RunFlow));

    wiring.reset();  // the editor closes: its time-out stays
    scheduler.advance(4);
    EXPECT_EQ(coach.current(), CoachState::End);
}

TEST_F(CoachFixture, RunStepEndsOnSuccessAndLeavingItCancelsTheTimeOut)
{
    buildTourFlow(true);
    WorkflowViewModel& vm = open();
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    CoachContentViewWiring wiring(&coach, vm, center);
    vm.run(std::nullopt, Payload{}, false);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(coach.current(), CoachState::End);
    EXPECT_FALSE(wiring.runFlowTimeout());  // leaving the run step dropped it
    scheduler.advance(13);
    EXPECT_EQ(coach.current(), CoachState::End);
    // A new tour that reaches the run step again is not ended by the old
    // time-out either.
    coach.finish();
    coach.start();
    coach.beginSteps();
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    scheduler.advance(13);
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::RunFlow));
}

// The run step makes the one run asked for. A run without an event (the Run
// button, "Show me how") stands in for the welcome file's arrival, so a
// notification that names the file, its folder and the time has them
// filled; the file lands in the watch folder after it. The tour switches no
// trigger on (it did, and the dropped file fired a second run), and while the
// user has the flow's triggers on, where the file would fire one, it drops
// nothing.
TEST_F(CoachFixture, TheRunStepMakesOneRunCarryingTheWelcomeFile)
{
    std::mutex lock;
    Payload notified;
    int runs = 0;
    executors.registerExecutor("action.notification", std::make_shared<FunctionExecutor>(
        [&](const WorkflowNodeData&, const Payload& input, ExecutionContext&) -> NodeOutput {
            const std::lock_guard guard(lock);
            notified = input;
            ++runs;
            return NodeOutput::payload(input);
        }));
    kit.add("watch", "trigger.directory_changed", {});
    kit.add("note", "action.notification",
            {{"title", AnyCodable(QStringLiteral("New file: {{fileName}}"))}, {"body", AnyCodable(QStringLiteral("x"))}});
    kit.flow->putConnection(
        Connection{QUuid::createUuid(), kit.id("watch"), "outlet_output", kit.id("note"), "inlet_input"});
    CoachTourController::prefillWatchPath(*kit.flow);
    const WorkflowNodePtr watch = kit.flow->node(kit.id("watch"));
    const QString welcome = CoachTourController::tourFolder() + "/welcome.txt";
    EXPECT_EQ(watch->config().value("testFilePath").stringValue(), welcome);
    EXPECT_EQ(watch->config().value("watchPath").stringValue(), CoachTourController::tourFolder());
    QFile::remove(welcome);

    WorkflowViewModel& vm = open();
    coach.setActiveWorkflowID(kit.flow->id());
    CoachContentViewWiring wiring(&coach, vm, center);
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    showMeHow(CoachStep::RunFlow);
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(arming.calls.isEmpty()) << "the tour switches no trigger on";
    EXPECT_FALSE(vm.isArmed());
    {
        const std::lock_guard guard(lock);
        EXPECT_EQ(runs, 1);
        const auto text = [&](const QString& key) {
            const std::optional<PayloadValue> value = notified.valueAtPath(key);
            return value ? value->stringValue().value_or(QString()) : QString();
        };
        EXPECT_EQ(text("fileName"), "welcome.txt");
        EXPECT_EQ(text("directory"), CoachTourController::tourFolder());
        EXPECT_FALSE(text("timestamp").isEmpty());
    }
    scheduler.advance(1);
    EXPECT_TRUE(QFile::exists(welcome)) << "the file lands in the folder the run named";

    // The user switched the flow on: Run runs, and no file follows it.
    QFile::remove(welcome);
    vm.rearmTriggersIfNeeded();
    ASSERT_TRUE(waitIdle());
    ASSERT_TRUE(vm.isArmed());
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    vm.run(std::nullopt, Payload{}, false);
    ASSERT_TRUE(waitIdle());
    scheduler.advance(1);
    EXPECT_FALSE(QFile::exists(welcome)) << "an armed flow would run again on the file";
    const std::lock_guard guard(lock);
    EXPECT_EQ(runs, 2) << "the one run the user started";
}

TEST_F(CoachFixture, ARunThatWentWrongEndsSayingWhyAndCanBeTriedAgain)
{
    buildTourFlow(true, "fail");
    WorkflowViewModel& vm = open();
    coach.setActiveWorkflowID(kit.flow->id());
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    CoachContentViewWiring wiring(&coach, vm, center);
    showMeHow(CoachStep::RunFlow);
    ASSERT_TRUE(waitIdle());
    scheduler.advance(CoachTourController::kRunStepTimeout);
    ASSERT_EQ(coach.current(), CoachState::End);
    ASSERT_TRUE(coach.runProblem());
    EXPECT_TRUE(coach.runProblem()->contains("failed: no notification service")) << coach.runProblem()->toStdString();

    coach.retryRunStep();
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::RunFlow));
    EXPECT_FALSE(coach.runProblem());
    kit.node("note")->setConfigValue("title", AnyCodable(QStringLiteral("Hi")));
    vm.run(std::nullopt, Payload{}, false);
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(coach.current(), CoachState::End);
    EXPECT_FALSE(coach.runProblem()) << "the run went well this time";
    coach.retryRunStep();
    EXPECT_EQ(coach.current(), CoachState::End) << "nothing to retry after a good run";
}

TEST_F(CoachFixture, RunProblemsNameTheFailedNodeOrWhatDidNotHappen)
{
    buildTourFlow(true);
    const auto result = [&](const QString& name, NodeExecutionStatus status) {
        NodeExecutionResult row;
        row.nodeID = kit.id(name);
        row.nodeName = name;
        row.status = status;
        return row;
    };
    const Workflow& flow = *kit.flow;
    EXPECT_EQ(CoachTourController::describeRunProblem({}, flow),
              "No run of the flow finished: the trigger may not have fired.");
    EXPECT_EQ(CoachTourController::describeRunProblem({result("watch", NodeExecutionStatus::success())}, flow),
              "The run ended before the Notification node ran.");
    EXPECT_EQ(CoachTourController::describeRunProblem({result("watch", NodeExecutionStatus::success()),
                                                       result("note", NodeExecutionStatus::failed("denied"))},
                                                      flow),
              QString::fromUtf8("\u201Cnote\u201D failed: denied"));
    EXPECT_EQ(CoachTourController::describeRunProblem(
                  {result("note", NodeExecutionStatus::failed(ExecutionError::scriptFailed(1, "denied").textualForm()))},
                  flow),
              QString::fromUtf8("\u201Cnote\u201D failed: Script failed (exit 1): denied"))
        << "the error's sentence, not its stored form";
}

TEST_F(CoachFixture, WithoutAControllerTheWiringDoesNothing)
{
    WorkflowViewModel& vm = open();
    CoachContentViewWiring wiring(nullptr, vm, center);
    wiring.screenShown();
    showMeHow(CoachStep::DragDirectoryChanged);
    vm.workflow().addNode("action.delay", {});
    EXPECT_EQ(kit.flow->nodes().size(), 1);
    EXPECT_EQ(coach.current(), CoachState::Dormant);
}

TEST_F(CoachFixture, EditsEvaluateOnCountChangesOnly)
{
    WorkflowViewModel& vm = open();
    coach.setCurrent(CoachState::action(CoachStep::OpenNewFlow));
    CoachContentViewWiring wiring(&coach, vm, center);
    wiring.screenShown();
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::DragDirectoryChanged));
    const WorkflowNodePtr watch = vm.workflow().addNode("trigger.directory_changed", {});
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::DragNotification));
    EXPECT_EQ(watch->config().value("watchPath").stringValue(), CoachTourController::tourFolder());
    const WorkflowNodePtr note = vm.workflow().addNode("action.notification", {});
    (void)vm.workflow().addConnection(watch->id(), "outlet_output", note->id(), "inlet_input");
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::ConfigureNotification));
    // Typing a title and body moves nothing until the next count change.
    note->setConfigValue("title", AnyCodable(QStringLiteral("Hi")));
    note->setConfigValue("body", AnyCodable(QStringLiteral("There")));
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::ConfigureNotification));
    vm.workflow().addNode("action.delay", {});
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::RunFlow));
}

TEST(CoachTourTest, AutoShowTable)
{
    struct Case { bool replay; qsizetype flows; bool seen; bool shows; };
    const Case cases[] = {
        {false, 0, false, true}, {false, 0, true, false}, {false, 1, false, false},
        {true, 3, true, true},   {true, 0, false, true},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        Preferences settings(std::make_unique<QSettings>(dir.filePath("p.ini"), QSettings::IniFormat));
        OnboardingManager onboarding(settings);
        onboarding.setHasSeenOnboarding(c.seen);
        onboarding.setReplayRequested(c.replay);
        ManualTimeoutScheduler scheduler;
        NotificationCenter center;
        CoachTourController coach(onboarding, scheduler, center);
        coach.setWorkflowCountProvider([&] { return c.flows; });
        EXPECT_EQ(coach.evaluateAutoShow(), c.shows) << c.replay << c.flows << c.seen;
    }
}

TEST(CoachTourTest, StartOnlyFromDormantAndPostsOnce)
{
    QTemporaryDir dir;
    Preferences settings(std::make_unique<QSettings>(dir.filePath("p.ini"), QSettings::IniFormat));
    OnboardingManager onboarding(settings);
    onboarding.setReplayRequested(true);
    ManualTimeoutScheduler scheduler;
    NotificationCenter center;
    CoachTourController coach(onboarding, scheduler, center);
    QStringList posted;
    center.addObserver(OnboardingNotifications::coachStateChanged, &coach,
                       [&](const Notification& note) { posted << note.userInfo.value("state").toString(); });
    coach.setActiveWorkflowID(QUuid::createUuid());
    coach.start();
    EXPECT_EQ(coach.current(), CoachState::Welcome);
    EXPECT_FALSE(coach.activeWorkflowID());
    EXPECT_FALSE(onboarding.replayRequested());
    coach.setActiveWorkflowID(QUuid::createUuid());
    coach.start();  // not dormant: nothing changes
    EXPECT_TRUE(coach.activeWorkflowID());
    coach.setCurrent(CoachState::Welcome);
    coach.setCurrent(CoachState::End);
    coach.start();
    coach.finish();
    EXPECT_EQ(posted, (QStringList{"welcome", "end", "dormant"}));
    EXPECT_TRUE(onboarding.hasSeenOnboarding());
}

}  // namespace
