#include "modelfixture.h"
#include "triggers/triggertestpayloads.h"

TEST_F(ModelFixture, ATimerCountsUpUntilItsStopAndShowsTheMeasuredTime)
{
    kit.add("T", "trigger.manual");
    kit.add("Start", "utility.timer");
    kit.add("G", "test.gate");
    kit.add("Stop", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))},
                                     {"stopTimerName", AnyCodable(QStringLiteral("Timer 1"))}});
    kit.add("Nameless", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))}});
    kit.connect("T", "Start");
    kit.connect("Start", "G");
    kit.connect("G", "Stop");
    kit.connect("Start", "Nameless");
    WorkflowViewModel& vm = open();
    const WorkflowNodePtr stop = kit.node("Stop");

    vm.run(std::nullopt, {}, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stop->executionAnnotation() == QStringLiteral("0ms"); }, 10000));
    EXPECT_EQ(vm.ticks().countUpNodeIDs(), QSet<QUuid>{stop->id()}) << "a stop timer without a name never counts";
    struct Step {
        double seconds;
        QString text;
    };
    for (const Step& step : {Step{0.42, "420ms"}, Step{0.58, "1.0s"}, Step{59.0, "1m 0s"}}) {
        clock.advance(step.seconds);
        scheduler.advance(step.seconds);
        EXPECT_EQ(stop->executionAnnotation(), step.text);
    }
    gate.open();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(vm.ticks().countUpNodeIDs().isEmpty());
    EXPECT_EQ(stop->executionAnnotation(), QStringLiteral("5.0s"));
    EXPECT_EQ(kit.node("Start")->executionAnnotation(), QStringLiteral("5.0s"));
    EXPECT_EQ(vm.history().lastRun()->nodeResults.value(kit.id("Start")).annotation, QStringLiteral("5.0s"));
    EXPECT_EQ(executions.run(vm.history().lastRun()->id)->has_value(), true) << "saved with its annotations";
}

TEST_F(ModelFixture, KeepAwakeCountdownsFollowTheHolds)
{
    kit.add("K", "action.keep_awake");
    const QUuid k = kit.id("K");
    keepAwake->held.insert(k, clock.now().addMSecs(299500));
    WorkflowViewModel& vm = open();
    const auto text = [&] { return kit.node("K")->executionAnnotation().value_or("(none)"); };
    EXPECT_EQ(text(), "Remaining 4m 59s");
    clock.advance(1);
    scheduler.advance(1);
    EXPECT_EQ(text(), "Remaining 4m 58s");

    const auto changed = [&] { center.post(KeepAwakeManager::didChangeNotification); QCoreApplication::processEvents(); };
    keepAwake->held.insert(k, clock.now().addMSecs(30400));
    const qsizetype pending = scheduler.pendingCount();
    changed();
    changed();
    EXPECT_EQ(text(), "Remaining 30.4s");
    EXPECT_EQ(vm.ticks().countdownNodeIDs().size(), 1) << "two refreshes keep one countdown";
    EXPECT_EQ(scheduler.pendingCount(), pending);

    keepAwake->held.insert(k, clock.now().addMSecs(800));
    changed();
    EXPECT_EQ(text(), "Remaining 800ms");
    clock.advance(1);
    scheduler.advance(1);
    EXPECT_EQ(text(), "(none)") << "the countdown ends when the time is up";
    EXPECT_TRUE(vm.ticks().countdownNodeIDs().isEmpty());

    keepAwake->held.insert(k, std::nullopt);
    changed();
    EXPECT_EQ(text(), "Awake");
    keepAwake->held.remove(k);
    changed();
    EXPECT_EQ(text(), "(none)");

    keepAwake->held.insert(k, clock.now().addSecs(60));
    vm.removeNode(k);
    EXPECT_EQ(keepAwake->released, QList<QUuid>{k}) << "removing the node releases its hold";
    EXPECT_TRUE(vm.ticks().countdownNodeIDs().isEmpty());
}

TEST(TriggerTestPayloadsTable, ManualInputsAndFileTests)
{
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    const auto input = [&](AnyCodable::Map config) {
        return TriggerTestPayloads::input(WorkflowNode(QUuid::createUuid(), "trigger.input", {}, config), now);
    };
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QString contentType;
        PayloadValue::Type data;
    };
    const Case cases[] = {
        {"json that parses", {{"inputType", AnyCodable(QStringLiteral("json"))}, {"jsonInput", AnyCodable(QStringLiteral("{\"a\":1}"))}}, "json", PayloadValue::Type::Json},
        {"json that does not", {{"inputType", AnyCodable(QStringLiteral("json"))}, {"jsonInput", AnyCodable(QStringLiteral("nope"))}}, "json", PayloadValue::Type::String},
        {"json missing parses {}", {{"inputType", AnyCodable(QStringLiteral("json"))}}, "json", PayloadValue::Type::Json},
        {"a file", {{"inputType", AnyCodable(QStringLiteral("file"))}, {"fileInput", AnyCodable(QStringLiteral("/tmp/a.txt"))}}, "file", PayloadValue::Type::File},
        {"another word is text", {{"inputType", AnyCodable(QStringLiteral("xml"))}}, "text", PayloadValue::Type::String},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Payload payload = input(c.config);
        EXPECT_EQ(payload.data.value("contentType"), PayloadValue::string(c.contentType));
        EXPECT_EQ(payload.data.value("data").type(), c.data);
        EXPECT_EQ(payload.data.value("timestamp"), PayloadValue::string("2026-03-04T05:06:07Z"));
    }
    const Payload withArgs = input({{"customArgs", AnyCodable(AnyCodable::Map{{"contentType", AnyCodable(QStringLiteral("mine"))},
                                                                              {"count", AnyCodable(5)}})}});
    EXPECT_EQ(withArgs.data.value("contentType"), PayloadValue::string("text")) << "built keys win";
    EXPECT_EQ(withArgs.data.value("count"), PayloadValue::string("5"));

    const Payload file = TriggerTestPayloads::file("/home/u/docs/a.zip", now);
    EXPECT_EQ(file.data.value("filePath"), PayloadValue::file("/home/u/docs/a.zip"));
    EXPECT_EQ(file.data.value("data"), PayloadValue::file("/home/u/docs/a.zip"));
    EXPECT_EQ(file.data.value("text"), PayloadValue::string("/home/u/docs/a.zip"));
    EXPECT_EQ(file.data.value("fileName"), PayloadValue::string("a.zip"));
    EXPECT_EQ(file.data.value("directory"), PayloadValue::string("/home/u/docs"));

    WorkflowNode webhook(QUuid::createUuid(), "trigger.webhook", {}, {{"path", AnyCodable(3)}});
    const Payload hook = TriggerTestPayloads::webhook(PayloadValue::string("b"), webhook, now);
    EXPECT_EQ(hook.data.value("method"), PayloadValue::string("POST"));
    EXPECT_EQ(hook.data.value("path"), PayloadValue::string("/webhook")) << "a number is not a path";
}

TEST_F(ModelFixture, ATestOfAFileNodeNeedsAFile)
{
    kit.add("Zip", "test.step", {{"testFilePath", AnyCodable(QStringLiteral("   "))}});
    WorkflowViewModel& vm = open();
    vm.session().testNode(*kit.node("Zip"));
    EXPECT_EQ(vm.lastError(), QStringLiteral("Choose a file first to test this node."));
    EXPECT_FALSE(vm.session().isRunning());
    kit.node("Zip")->setConfigValue("testFilePath", AnyCodable(QStringLiteral(" /tmp/x.zip ")));
    vm.session().testNode(*kit.node("Zip"));
    ASSERT_TRUE(waitIdle());
    const NodeExecutionRecord zip = vm.history().lastRun()->nodeResults.value(kit.id("Zip"));
    ASSERT_TRUE(zip.inputPayload);
    EXPECT_EQ(zip.inputPayload->data.value("filePath"), PayloadValue::file("/tmp/x.zip"));
}
