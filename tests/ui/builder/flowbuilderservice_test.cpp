#include "stagingfixture.h"

#include "ai/aiexecutionerror.h"
#include "builder/builderprompt.h"
#include "builder/canvastext.h"
#include "builder/draftparser.h"
#include "engine/aiexecutionerror.h"
#include "model/uuidtext.h"
#include "platform/httpclient.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Service = FlowBuilderService;

struct TurnTest : StagingFixture {
    TurnTest()
    {
        makeService();
        QObject::connect(&session, &ChatSession::statusTextChanged, [this] { statuses << session.statusText(); });
    }
    const TurnResult::Failure* lastFailure() const
    {
        const auto& result = session.turns().last().result;
        return result ? std::get_if<TurnResult::Failure>(&result->value) : nullptr;
    }
    QStringList statuses;
};

TEST(FlowBuilderServiceStatic, ModelSizesAndProviderChanges)
{
    const struct {
        const char* name;
        std::optional<double> billions;
    } sizes[] = {
        {"llama3.1:8b", 8},  {"phi3:3.8b", 3.8}, {"Mixtral-8x7B-Instruct", 56}, {"llama3:70b-instruct-q4_K_M", 70},
        {"8x22b", 176},      {"qwen3:0.6b", 0.6}, {"a-1b-distilled-from-70b", 70}, {"model-8bit", std::nullopt},
        {"gpt-4o", std::nullopt},
    };
    for (const auto& size : sizes)
        EXPECT_EQ(Service::modelSizeBillions(size.name), size.billions) << size.name;
    EXPECT_TRUE(Service::isSmallModel("llama3.1:8b")) << "exactly 8 is small";
    EXPECT_FALSE(Service::isSmallModel("8x22b"));
    EXPECT_FALSE(Service::isSmallModel("gpt-4o")) << "no size is not small";

    AIProviderConfig a;
    a.id = QUuid::createUuid();
    a.name = "Local";
    a.defaultModel = "llama3.1:8b";
    AIProviderConfig renamed = a;
    renamed.name = "Renamed";
    renamed.baseURL = "http://127.0.0.1:1";
    AIProviderConfig otherModel = a;
    otherModel.defaultModel = "llama3.1:70b";
    AIProviderConfig other = a;
    other.id = QUuid::createUuid();
    EXPECT_EQ(Service::providerChange(std::nullopt, a), 0);
    EXPECT_EQ(Service::providerChange(std::nullopt, std::nullopt), 0);
    EXPECT_EQ(Service::providerChange(a, std::nullopt), 2);
    EXPECT_EQ(Service::providerChange(renamed, a), 1) << "name and base URL alone keep the service";
    EXPECT_EQ(Service::providerChange(otherModel, a), 2);
    EXPECT_EQ(Service::providerChange(other, a), 2);
}

TEST_F(TurnTest, NewFlowBuildIsPlayedDisabledSavedAndRecordedWithLiveIDs)
{
    flow().setName(Service::untitledName);
    ai.reply(timerDraftReply());
    send("  Move my files every hour \n");
    ASSERT_TRUE(finishTurn());

    EXPECT_EQ(statuses, (QStringList{"Thinking…", "Reading the response…", "Validating the draft…",
                                     "Building on the canvas…", ""}));
    ASSERT_EQ(session.turns().size(), 2);
    EXPECT_EQ(session.turns()[0].text, "Move my files every hour");
    EXPECT_EQ(session.turns()[1].text, timerDraftReply());
    EXPECT_EQ(flow().name(), "Tidy Files") << "an untitled flow takes the draft's name";
    EXPECT_EQ(flow().nodes().size(), 2);
    EXPECT_EQ(flow().connections().size(), 1);
    EXPECT_FALSE(flow().isEnabled());
    ASSERT_EQ(saves.size(), 1);
    EXPECT_FALSE(saves[0].isEnabled);
    EXPECT_EQ(saves[0].nodes.size(), 2);
    EXPECT_EQ(model->undoManager().undoStack().size(), 1);

    // The recorded events name the nodes on the canvas.
    const QList<StagingEvent> events = service->latestBuildEvents();
    int added = 0;
    for (const StagingEvent& event : events) {
        if (const auto* node = event.as<StagingEvent::NodeAdded>()) {
            EXPECT_TRUE(flow().nodes().contains(node->nodeID));
            ++added;
        } else if (const auto* connection = event.as<StagingEvent::ConnectionAdded>()) {
            EXPECT_TRUE(flow().nodes().contains(connection->sourceNodeID));
            EXPECT_TRUE(flow().nodes().contains(connection->targetNodeID));
        }
    }
    EXPECT_EQ(added, 2);
    EXPECT_TRUE(service->hasBuildTurn());
    // The move node's destructive review is amber, not blocking.
    EXPECT_FALSE(service->hasBlockingAttentionItems());
}

TEST_F(TurnTest, RequestCarriesThePromptsAndTheProvidersCurrentRecord)
{
    kit.add("Start", "trigger.timer");
    AIProviderConfig current = provider;
    current.baseURL = "http://127.0.0.1:9/v1";
    // A record changed since the service was made counts at once.
    FlowBuilderService::Dependencies deps{
        .registry = types,
        .clock = clock,
        .requests = requests,
        .saver = [](Workflow&) { },
        .disarm = [](const QUuid&) { },
        .cardSize = [this](const WorkflowNode& node) { return measuredCardSize(node, types); },
        .playerFactory = FlowBuilderChoreographer::factory(uiClock),
        .clientFactory = ai.factory(clock),
    };
    deps.currentProvider = [&](const QUuid& id) -> std::optional<AIProviderConfig> {
        return id == current.id ? std::optional(current) : std::nullopt;
    };
    service = std::make_unique<FlowBuilderService>(session, *model, provider, std::move(deps));

    ai.reply(R"({"action":"reply","message":"Hello"})");
    send("hi");
    ASSERT_TRUE(finishTurn());
    ai.reply(R"({"action":"reply","message":"Again"})");
    send("and again");
    ASSERT_TRUE(finishTurn());

    const QList<ScriptedAI::Call> calls = ai.calls();
    ASSERT_EQ(calls.size(), 2);
    const AICompletionRequest& first = calls[0].request;
    EXPECT_EQ(first.prompt, BuilderPrompt::buildContext({}, Service::serializeCanvas(flow(), types), "hi"));
    EXPECT_FALSE(first.prompt.contains("# Conversation History")) << "the first turn has no history";
    EXPECT_EQ(first.systemPrompt, BuilderPrompt::systemPrompt(types, false));
    EXPECT_EQ(first.model, "gpt-4o");
    EXPECT_EQ(first.temperature, 0.0);
    EXPECT_EQ(first.maxTokens, std::optional<qint64>(8192));
    EXPECT_TRUE(first.images.isEmpty());
    EXPECT_EQ(calls[0].record.baseURL, "http://127.0.0.1:9/v1");
    EXPECT_TRUE(calls[1].request.prompt.contains("# Conversation History"));
    EXPECT_FALSE(calls[1].request.prompt.contains("- User: and again")) << "the new turn is not its own history";
}

TEST_F(TurnTest, SmallModelsGetTheCompactCatalogue)
{
    makeService("llama3.1:8b");
    ai.reply(R"({"action":"reply","message":"ok"})");
    send("hi");
    ASSERT_TRUE(finishTurn());
    EXPECT_EQ(ai.calls()[0].request.systemPrompt, BuilderPrompt::systemPrompt(types, true));
}

TEST_F(TurnTest, RepairRoundsShareOneCounterAndTheThirdProblemFails)
{
    const QString noTrigger = QStringLiteral(
        R"({"action":"build","name":"X","plan":"Move then fan","nodes":[{"ref":"n1","typeID":"action.move"},)"
        R"({"ref":"n2","typeID":"action.fan"}],"connections":[["n1","outlet_output","n2","inlet_input"]]})");
    const QString malformed = QStringLiteral(R"({"action":"build","plan":"p","ops":[{"op":"remove_node"}]})");
    const QString prose = QStringLiteral("I would move the files, then {");
    ai.reply(noTrigger);
    ai.reply(malformed);
    ai.reply(prose);
    send("build it");
    ASSERT_TRUE(finishTurn());

    EXPECT_EQ(statuses, (QStringList{"Thinking…", "Reading the response…", "Validating the draft…",
                                     "Repairing the draft (round 1)…", "Reading the response…",
                                     "Refining the draft (round 2)…", "Reading the response…", ""}));
    const QList<ScriptedAI::Call> calls = ai.calls();
    ASSERT_EQ(calls.size(), 3);
    const QString context = calls[0].request.prompt;
    EXPECT_EQ(calls[1].request.prompt, BuilderPrompt::repairPrompt(context, noTrigger, {Service::noTriggerText()}));
    // The second repair builds on the first message only, with the latest
    // reply and errors.
    EXPECT_EQ(calls[2].request.prompt, BuilderPrompt::repairPrompt(context, malformed, {DraftParser::opsHint()}));
    EXPECT_EQ(calls[2].request.systemPrompt, calls[0].request.systemPrompt);

    const auto* failure = lastFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(session.turns().last().text, prose);
    EXPECT_EQ(failure->plan, prose) << "an unreadable reply is its own plan";
    EXPECT_EQ(failure->errors, QStringList{Service::noJSONText()});
    EXPECT_TRUE(flow().nodes().isEmpty()) << "a failed turn leaves the flow as it was";
    EXPECT_TRUE(saves.isEmpty());
}

TEST_F(TurnTest, ApplyErrorsAndAFullDraftOnACanvasRefineWithTheDraftsPlan)
{
    kit.add("Existing", "trigger.timer");
    const QString unknown = QStringLiteral(
        R"({"action":"build","plan":"Add a thing","ops":[{"op":"add_node","ref":"n9","typeID":"zzz.nothing"}]})");
    ai.reply(timerDraftReply());
    ai.reply(unknown);
    ai.reply(timerDraftReply());
    send("build it");
    ASSERT_TRUE(finishTurn());

    const QList<ScriptedAI::Call> calls = ai.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_TRUE(calls[1].request.prompt.contains(Service::canvasNotEmptyText()));
    EXPECT_TRUE(statuses.contains("Validating the changes…"));
    const auto* failure = lastFailure();
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->plan, "Move files every hour");
    EXPECT_EQ(failure->errors, QStringList{Service::canvasNotEmptyText()});
    EXPECT_EQ(flow().nodes().size(), 1);
}

TEST_F(TurnTest, RequestFailuresEndTheTurnWithTheirText)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedAI&)> script;
        int attempts;
    };
    const Case cases[] = {
        {"a 400 is not retried",
         [](ScriptedAI& ai) { ai.fail(AIExecutionError::apiError("HTTP 400: bad request", 400)); }, 1},
        {"a time-out is not retried",
         [](ScriptedAI& ai) { ai.fail(AITransportError(HttpError{HttpError::Kind::TimedOut, "slow"})); }, 1},
    };
    for (const Case& c : cases) {
        session.setTurns({});
        const int before = int(ai.calls().size());
        c.script(ai);
        send("hi");
        ASSERT_TRUE(finishTurn()) << c.name;
        EXPECT_EQ(ai.calls().size() - before, c.attempts) << c.name;
        const auto* failure = lastFailure();
        ASSERT_NE(failure, nullptr) << c.name;
        EXPECT_EQ(session.turns().last().text, "");
        EXPECT_EQ(failure->plan, "");
        ASSERT_EQ(failure->errors.size(), 1);
        EXPECT_TRUE(failure->errors[0].startsWith(Service::requestFailedPrefix)) << c.name;
        EXPECT_GT(failure->errors[0].size(), Service::requestFailedPrefix.size());
        EXPECT_FALSE(failure->errors[0].contains("Settings")) << "a provider that answered needs no advice";
    }

    // A failure in a repair round reports the request, not the apply errors.
    session.setTurns({});
    ai.reply("no json here");
    ai.fail(AIExecutionError::apiError("HTTP 401: unauthorized", 401));
    send("hi");
    ASSERT_TRUE(finishTurn());
    ASSERT_EQ(lastFailure()->errors.size(), 1);
    EXPECT_TRUE(lastFailure()->errors[0].startsWith(Service::requestFailedPrefix));
    EXPECT_TRUE(lastFailure()->errors[0].contains("unauthorized"));
}

// A provider that cannot be reached: the text says so whole, and what to do.
TEST_F(TurnTest, AnUnreachableProviderSaysWhatToDo)
{
    for (int attempt = 0; attempt < Service::kRequestAttempts; ++attempt)
        ai.fail(AITransportError(HttpError{HttpError::Kind::CannotConnect, "Failed to connect to localhost port 11434"}));
    send("hi");
    for (int wait = 1; wait < Service::kRequestAttempts; ++wait)
        ASSERT_TRUE(clock.advanceToNextDeadline());
    ASSERT_TRUE(finishTurn());
    ASSERT_NE(lastFailure(), nullptr);
    ASSERT_EQ(lastFailure()->errors.size(), 1);
    const QString text = lastFailure()->errors[0];
    EXPECT_TRUE(text.startsWith(Service::requestFailedPrefix + "Cannot connect: Failed to connect")) << text.toStdString();
    EXPECT_TRUE(text.contains("Failed to connect to localhost port 11434. Nothing answered")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" and try again, or add a provider in Settings → AI Providers.")) << text.toStdString();
}

TEST_F(TurnTest, ThrottledRequestsWaitOneThenTwoSeconds)
{
    ai.fail(AIExecutionError::apiError("HTTP 429: slow down", 429));
    ai.fail(AIExecutionError::apiError("HTTP 429: slow down", 429));
    ai.reply(R"({"action":"reply","message":"Finally"})");
    send("hi");
    ASSERT_TRUE(clock.advanceToNextDeadline());
    ASSERT_TRUE(clock.advanceToNextDeadline());
    ASSERT_TRUE(finishTurn());
    const QList<ScriptedAI::Call> calls = ai.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].at.msecsTo(calls[1].at), 1000);
    EXPECT_EQ(calls[1].at.msecsTo(calls[2].at), 2000);
    EXPECT_EQ(session.pendingReply(), std::optional<QString>("Finally"));
}

TEST_F(TurnTest, QuestionsAndRepliesTouchNothing)
{
    kit.add("Start", "trigger.timer");
    const WorkflowSnapshot before = flow().snapshot();
    ai.reply(R"({"action":"ask","message":"Which folder?","quickReplies":["Desktop","Downloads"]})");
    send("tidy up");
    ASSERT_TRUE(finishTurn());
    EXPECT_EQ(session.pendingQuestion(), (AskPayload{"Which folder?", {"Desktop", "Downloads"}}));
    EXPECT_EQ(flow().snapshot(), before);
    EXPECT_TRUE(saves.isEmpty());

    // Blank text and a send during a turn change nothing.
    send(" \n\t ");
    EXPECT_EQ(session.turns().size(), 2);
    EXPECT_FALSE(session.isGenerating());

    ai.reply(R"({"action":"reply","message":"Done **nothing**"})");
    send("Desktop");
    EXPECT_FALSE(session.pendingQuestion()) << "the next send clears the question";
    send("again, while generating");
    ASSERT_TRUE(finishTurn());
    EXPECT_EQ(session.turns().size(), 4);
    EXPECT_EQ(session.pendingReply(), std::optional<QString>("Done **nothing**"));
    EXPECT_EQ(flow().snapshot(), before);
    EXPECT_TRUE(saves.isEmpty());
    EXPECT_FALSE(service->hasBuildTurn());
    EXPECT_TRUE(service->latestBuildEvents().isEmpty());
    EXPECT_FALSE(service->hasBlockingAttentionItems());
}

TEST_F(TurnTest, OnlyAnUntitledFlowIsRenamed)
{
    flow().setName("My Flow");
    ai.reply(timerDraftReply());
    send("build");
    ASSERT_TRUE(finishTurn());
    EXPECT_EQ(flow().name(), "My Flow");
}

TEST_F(TurnTest, AnArmedFlowIsDisarmedBeforeTheFirstChangeAndAfterThePlay)
{
    arming.armed.insert(flow().id());
    std::optional<bool> armedAtFirstChange;
    QObject::connect(&flow(), &Workflow::nodesChanged, [&] {
        if (!armedAtFirstChange)
            armedAtFirstChange = arming.isArmed(flow().id());
    });
    // The user arms the flow again while it is being built.
    QObject::connect(&flow(), &Workflow::connectionsChanged, [&] { arming.armed.insert(flow().id()); });
    ai.reply(timerDraftReply());
    send("build");
    ASSERT_TRUE(finishTurn());
    EXPECT_EQ(armedAtFirstChange, false);
    EXPECT_FALSE(arming.isArmed(flow().id())) << "armed during the play: disarmed again before the save";
    EXPECT_FALSE(flow().isEnabled());
}

TEST_F(TurnTest, ChangeSetOnTheCanvasUsesItsRefsAndKeepsExistingIDs)
{
    const QUuid start = kit.add("Start", "trigger.timer");
    ai.reply(QStringLiteral(
        R"({"action":"build","plan":"Add a move","ops":[{"op":"add_node","ref":"n2","typeID":"action.move",)"
        R"("config":{"destination":"{{NEEDS_INPUT: where to}}"}},{"op":"connect","connection":["n1","outlet_output","n2","inlet_input"]},)"
        R"({"op":"set_config","ref":"n1","key":"interval","value":"5"}]})"));
    send("add a move");
    ASSERT_TRUE(finishTurn());
    EXPECT_EQ(flow().nodes().size(), 2);
    EXPECT_EQ(configValueText(flow().node(start)->config().value("interval")).toDouble(), 5.0);
    const auto& result = session.turns().last().result;
    ASSERT_TRUE(result && std::holds_alternative<TurnResult::BuildDelta>(result->value));
    EXPECT_TRUE(service->hasBlockingAttentionItems()) << "the destination still needs the user";
    // One undo takes the whole change back, the old value included.
    model->undoManager().undo(flow());
    EXPECT_EQ(flow().nodes().size(), 1);
    EXPECT_FALSE(flow().node(start)->config().contains("interval"));
}

TEST_F(TurnTest, StoppingDropsTheReplyAndEndsTheTurn)
{
    ai.push([] {
        return QStringLiteral(R"({"action":"reply","message":"late"})");
    });
    send("hi");
    service->stop();
    EXPECT_FALSE(session.isGenerating());
    EXPECT_EQ(session.statusText(), "");
    // The reply that still comes back is dropped.
    service.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(session.turns().size(), 1);
    EXPECT_FALSE(session.pendingReply());
}

} // namespace

namespace {

TEST_F(TurnTest, AnAnchoredNoteKeepsItsAnchorOnTheCanvas)
{
    ai.reply(QStringLiteral(
        R"({"action":"build","name":"N","plan":"p","nodes":[{"ref":"n1","typeID":"trigger.timer"},)"
        R"({"ref":"n2","typeID":"action.move"},{"ref":"n3","typeID":"note","config":{"text":"Moves","anchorRef":"n2"}}],)"
        R"("connections":[["n1","outlet_output","n2","inlet_input"]]})"));
    send("build");
    ASSERT_TRUE(finishTurn());
    WorkflowNodePtr note, move;
    for (const WorkflowNodePtr& node : flow().nodes()) {
        if (node->typeID() == "note")
            note = node;
        else if (node->typeID() == "action.move")
            move = node;
    }
    ASSERT_TRUE(note && move);
    EXPECT_EQ(note->config().value("anchorNodeID"), AnyCodable(uuidText(move->id())));
    EXPECT_EQ(note->config().value("text"), AnyCodable("Moves"));
    bool recorded = false;
    for (const StagingEvent& event : service->latestBuildEvents())
        if (const auto* filled = event.as<StagingEvent::ConfigFilled>(); filled && filled->key == "anchorNodeID")
            recorded = filled->nodeID == note->id() && filled->value == AnyCodable(uuidText(move->id()));
    EXPECT_TRUE(recorded) << "the turn keeps the live anchor";
}

} // namespace
