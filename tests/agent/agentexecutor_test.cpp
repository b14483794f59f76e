#include "agent/agentexecutor.h"
#include "agent/builtinagenttools.h"
#include "agent/filetools.h"
#include "ai/aiservicefactory.h"
#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/aiexecutionerror.h"
#include "engine/executionerror.h"
#include "engine/liveexecutioncontext.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/selfeventsuppressor.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "engine/workflowengine.h"
#include "platform/applescriptrunner.h"
#include "platform/httpclient.h"
#include "support/inmemorycredentialstore.h"
#include "support/loopbackhttpserver.h"
#include "support/manualclock.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace {

// The provider look-up and client factory of tests whose runs never ask
// for a provider (they hand in a service override, or fail before).
std::optional<AIProviderConfig> noProvider(const std::optional<QUuid>&)
{
    return std::nullopt;
}
std::unique_ptr<AIService> noService(const AIProviderConfig&, std::stop_token)
{
    return nullptr;
}

// A tool that answers with a fixed text (or fails) and counts its calls.
class EchoTool final : public AgentTool {
public:
    EchoTool(QString name, QString output, bool fails = false)
        : m_name(std::move(name)), m_output(std::move(output)), m_fails(fails) { }
    QString name() const override { return m_name; }
    QString description() const override { return QStringLiteral("Echoes for tests"); }
    JsonValue parameters() const override { return objectSchema({}, {}); }
    QString execute(const ToolArguments& arguments, std::stop_token) const override
    {
        ++calls;
        if (m_fails)
            throw AgentToolError::executionFailed(QStringLiteral("broken"));
        return m_output + arguments.value("suffix").stringValue().value_or(QString());
    }
    mutable std::atomic<int> calls { 0 };

private:
    QString m_name;
    QString m_output;
    bool m_fails;
};

// Replies in order to every chat request and keeps the requests; an action
// may run as a reply is given (to cancel the run between turns).
class ScriptedService final : public AIService {
public:
    struct Step {
        ChatCompletionResponse reply;
        std::function<void()> action;
    };
    explicit ScriptedService(QList<Step> steps) : m_steps(std::move(steps)) { }

    AICompletionResult complete(const AICompletionRequest&) const override { return {}; }
    QStringList listModels() const override { return {}; }
    ChatCompletionResponse chat(const ChatCompletionRequest& request) const override
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        if (m_steps.isEmpty())
            throw AIExecutionError::apiError(QStringLiteral("no scripted reply left"));
        Step step = m_steps.takeFirst();
        if (step.action)
            step.action();
        return step.reply;
    }
    QList<ChatCompletionRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    mutable std::mutex m_mutex;
    mutable QList<Step> m_steps;
    mutable QList<ChatCompletionRequest> m_requests;
};

ChatCompletionResponse answer(const QString& text, qint64 tokens = 10)
{
    return { ChatMessage { ChatMessageRole::assistant, text, std::nullopt, std::nullopt }, StopReason::endTurn, "m",
             tokens };
}

ChatCompletionResponse toolUse(QList<ToolCall> calls, const QString& text = {}, qint64 tokens = 10)
{
    return { ChatMessage { ChatMessageRole::assistant, text.isEmpty() ? std::nullopt : std::optional<QString>(text),
                           calls, std::nullopt },
             StopReason::toolUse, "m", tokens };
}

ToolCall call(const QString& id, const QString& name, const QString& arguments = QStringLiteral("{}"))
{
    return { id, name, arguments };
}

struct Recorded {
    std::mutex mutex;
    QStringList log;
    QList<NodeExecutionStatus::Kind> statuses;
    QStringList annotations;
};

// One agent node run with the scripted service and the test tools.
struct AgentHarness {
    ManualClock clock;
    std::shared_ptr<EchoTool> alpha = std::make_shared<EchoTool>("alpha", "A");
    std::shared_ptr<EchoTool> beta = std::make_shared<EchoTool>("beta", QString(500, QLatin1Char('b')) + "\nsecond line");
    std::shared_ptr<EchoTool> broken = std::make_shared<EchoTool>("broken", "", true);
    SelfEventSuppressor suppressor{clock};
    Recorded recorded;
    std::unique_ptr<LiveExecutionContext> context;

    AgentHarness()
    {
        context = std::make_unique<LiveExecutionContext>(LiveExecutionContext::Setup{
            .statusHandler = [this](const QUuid&, const NodeExecutionStatus& status) {
                std::lock_guard lock(recorded.mutex);
                recorded.statuses.append(status.kind());
            },
            .logHandler = [this](const LogLine& line) {
                std::lock_guard lock(recorded.mutex);
                recorded.log.append(line.text);
            },
            .annotationHandler = [this](const QUuid&, const std::optional<QString>& text) {
                std::lock_guard lock(recorded.mutex);
                recorded.annotations.append(text.value_or(QString()));
            },
            .clock = clock,
        });
    }

    AgentToolCatalog tools() const
    {
        return { { "alpha", alpha }, { "beta", beta }, { "broken", broken } };
    }

    NodeOutput run(std::shared_ptr<ScriptedService> service, AnyCodable::Map config, const Payload& input = {},
                   bool scriptsAllowed = true)
    {
        AgentExecutor::Setup setup{
            .serviceOverride = service,
            .clock = clock,
            .tools = tools(),
            .findProvider = noProvider,
            .makeService = noService,
            .scriptsAllowed = [scriptsAllowed] { return scriptsAllowed; },
            .suppressor = suppressor,
        };
        AgentExecutor executor(std::move(setup));
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = "ai.agent";
        node.customName = "Agent";
        node.config = std::move(config);
        return executor.execute(node, input, *context);
    }
};

Payload payloadOf(const NodeOutput& output)
{
    return output.kind() == NodeOutput::Kind::payload ? *output.as<Payload>() : Payload();
}

} // namespace

TEST(AgentLoop, TurnsLimitsBudgetAndVerification)
{
    const QString done = QStringLiteral("DONE ");
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QList<ScriptedService::Step> steps;
        int requests;
        QString result;
        qint64 steps_;
        QStringList log;
        bool budgetExceeded = false;
    };
    const QList<Case> cases = {
        { "verify on: the answer, then the reply to the verification text",
          { { "goal", "Do it" } },
          { { answer("first", 5) }, { answer("checked", 7) } },
          2, "checked", 0,
          { "GOAL Do it", "VERIFY checking work against instructions", "DONE checked (0 steps, 12 tokens)" } },
        { "verify off: one request",
          { { "goal", "Do it" }, { "verify", false } },
          { { answer("only") } },
          1, "only", 0,
          { "GOAL Do it", "DONE only (0 steps, 10 tokens)" } },
        { "zero iterations: one final request without tools",
          { { "goal", "Do it" }, { "maxIterations", 0 }, { "tool_alpha", true } },
          { { answer("final") } },
          1, "final", 0,
          { "GOAL Do it", "TOOLS alpha", QStringLiteral("LIMIT max iterations (0) \u2014 requesting final answer"),
            "DONE final (0 steps, 10 tokens, max iterations)" } },
        { "a batch past the limit runs whole",
          { { "goal", "Do it" }, { "maxIterations", 3.9 }, { "tool_alpha", true }, { "tool_beta", true } },
          { { toolUse({ call("1", "alpha"), call("2", "alpha"), call("3", "beta"), call("4", "gamma"), call("5", "broken") },
                      "Let me look") },
            { answer("after limit") } },
          2, "after limit", 5,
          { "GOAL Do it", "TOOLS alpha, beta", "THINK Let me look", "TOOL alpha()", "TOOL alpha()", "TOOL beta()",
            "TOOL gamma()", "TOOL broken()", QStringLiteral("  \u2190  A"), QStringLiteral("  \u2190  A"),
            QStringLiteral("  \u2190  ") + QString(200, 'b') + "...",
            QStringLiteral("  \u2190  Tool 'gamma' is not enabled for this agent. Available tools: alpha, beta"),
            QStringLiteral("  \u2190  Tool 'broken' is not enabled for this agent. Available tools: alpha, beta"),
            QStringLiteral("LIMIT max iterations (3) \u2014 requesting final answer"),
            "DONE after limit (5 steps, 20 tokens, max iterations)" } },
        { "budget: the first request is always made",
          { { "goal", "Do it" }, { "tokenBudget", 1 }, { "tool_alpha", true } },
          { { toolUse({ call("1", "alpha") }) }, { answer("over budget") } },
          2, "over budget", 1,
          { "GOAL Do it", "TOOLS alpha", "TOOL alpha()", QStringLiteral("  \u2190  A"),
            QStringLiteral("BUDGET 10/1 tokens \u2014 requesting final answer"),
            "DONE over budget (1 steps, 20 tokens, budget exceeded)" },
          true },
        { "tool use without calls ends the run even before verification",
          { { "goal", "Do it" } },
          { { toolUse({}, "plain") } },
          1, "plain", 0,
          { "GOAL Do it", "DONE plain (0 steps, 10 tokens)" } },
        { "calls under another stop reason are an answer",
          { { "goal", "Do it" }, { "verify", false }, { "tool_alpha", true } },
          { { ChatCompletionResponse { ChatMessage { ChatMessageRole::assistant, "{\"k\":1}", QList<ToolCall> { call("1", "alpha") }, std::nullopt },
                                       StopReason::endTurn, "m", std::nullopt } } },
          1, "{\"k\":1}", 0,
          { "GOAL Do it", "TOOLS alpha", "DONE {\"k\":1} (0 steps, 0 tokens)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AgentHarness harness;
        auto service = std::make_shared<ScriptedService>(c.steps);
        const Payload output = payloadOf(harness.run(service, c.config, Payload { { "result", PayloadValue::string("old") },
                                                                                  { "keep", PayloadValue::number(1) } }));
        EXPECT_EQ(service->requests().size(), c.requests);
        EXPECT_EQ(output.data.value("result"), PayloadValue::parsingJSON(c.result));
        EXPECT_EQ(output.data.value("steps"), PayloadValue::number(double(c.steps_)));
        EXPECT_EQ(output.data.value("keep"), PayloadValue::number(1));
        EXPECT_EQ(output.data.contains("budget_exceeded"), c.budgetExceeded);
        EXPECT_EQ(output.data.contains("trace"), c.steps_ > 0);
        EXPECT_EQ(harness.recorded.log.size(), c.log.size()) << harness.recorded.log.join(" | ").toStdString();
        for (qsizetype i = 0; i < std::min(c.log.size(), harness.recorded.log.size()); ++i)
            EXPECT_EQ(harness.recorded.log[i], c.log[i]);
    }
}

TEST(AgentLoop, RequestsConversationTraceAndAnnotation)
{
    AgentHarness harness;
    auto service = std::make_shared<ScriptedService>(QList<ScriptedService::Step> {
        { toolUse({ call("same", "alpha", R"({"suffix":"1"})"), call("same", "alpha", R"({"suffix":"2"})") }) },
        { toolUse({ call("", "beta"), call("x", "alpha", "not json"), call("y", "broken") }) },
        { answer("[1,2]") },
        { answer("{\"done\":true}") },
    });
    const Payload input { { "text", PayloadValue::string("upstream") } };
    const Payload output = payloadOf(harness.run(service,
        { { "goal", "Handle {{text}}" }, { "temperature", 1 }, { "model", "" }, { "tool_alpha", true },
          { "tool_beta", true }, { "tool_broken", true }, { "tool_web_fetch", "true" },
          { "verificationPrompt", "Check {{text}}" } },
        input));

    const QList<ChatCompletionRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 4);
    const ChatCompletionRequest& first = requests[0];
    EXPECT_EQ(first.model, "mock");
    EXPECT_EQ(first.temperature, 1.0);
    ASSERT_TRUE(first.tools);
    QStringList offered;
    for (const ToolDefinition& tool : *first.tools)
        offered.append(tool.name);
    EXPECT_EQ(offered, (QStringList { "alpha", "beta", "broken" }));
    EXPECT_EQ(first.toolChoice->kind, ToolChoice::Kind::automatic);
    ASSERT_EQ(first.messages.size(), 2);
    EXPECT_TRUE(first.messages[0].content->startsWith(AgentExecutor::defaultSystemPrompt + "\n\nCurrent date and time: "));
    EXPECT_EQ(*first.messages[1].content, "Handle upstream\n\nContext from upstream:\n" + input.jsonText());

    // Both calls that share an id keep their own result, in the reply's order.
    const QList<ChatMessage>& third = requests[2].messages;
    ASSERT_EQ(third.size(), 2 + 1 + 2 + 1 + 3);
    EXPECT_EQ(*third[3].content, "A1");
    EXPECT_EQ(*third[4].content, "A2");
    EXPECT_EQ(*third[4].toolCallID, "same");
    EXPECT_EQ(*third[6].content, QString(500, 'b') + "\nsecond line");
    EXPECT_EQ(*third[7].content, "ERROR: Invalid arguments: Could not parse arguments JSON: not json");
    EXPECT_EQ(*third[8].content, "ERROR: Tool failed: broken");
    EXPECT_EQ(*requests[3].messages.last().content, "Check upstream");

    EXPECT_EQ(output.data.value("result"), PayloadValue::parsingJSON("{\"done\":true}"));
    EXPECT_EQ(output.data.value("steps"), PayloadValue::number(5));
    EXPECT_EQ(output.data.value("tokens_used"), PayloadValue::number(40));
    EXPECT_EQ(output.data.value("tools_called"),
              PayloadValue::array({ PayloadValue::string("alpha"), PayloadValue::string("alpha"), PayloadValue::string("beta") }));
    const auto entry = [](const char* step, const char* tool, const char* key, const QString& text) {
        return PayloadValue::json({ { "step", PayloadValue::string(step) }, { "tool", PayloadValue::string(tool) },
                                    { key, PayloadValue::string(text) } });
    };
    EXPECT_EQ(output.data.value("trace"),
              PayloadValue::array({ entry("2", "alpha", "result", "A1"), entry("2", "alpha", "result", "A2"),
                                    entry("5", "beta", "result", QString(200, 'b') + "..."),
                                    entry("5", "alpha", "error", "ERROR: Invalid arguments: Could not parse arguments JSON: not json"),
                                    entry("5", "broken", "error", "ERROR: Tool failed: broken") }));
    EXPECT_EQ(harness.recorded.annotations, (QStringList { "Step 2: alpha, alpha", "Step 5: beta, alpha, broken" }));
    EXPECT_EQ(harness.recorded.statuses.size(), 3);
    EXPECT_EQ(harness.recorded.log.value(2), "TOOL alpha(suffix: \"1\")");
    EXPECT_EQ(harness.recorded.log.value(7), "TOOL alpha(not json)");
}

TEST(AgentLoop, CancelBetweenTurnsAndMissingProviderOrModel)
{
    AgentHarness harness;
    auto service = std::make_shared<ScriptedService>(QList<ScriptedService::Step> {
        { answer("first"), [&harness] { harness.context->cancel(); } },
    });
    try {
        harness.run(service, { { "goal", "Do it" } });
        ADD_FAILURE() << "the run was not cancelled";
    } catch (const ExecutionError& error) {
        EXPECT_EQ(error.errorDescription(), "Execution cancelled");
    }
    EXPECT_EQ(harness.recorded.log.last(), "STOP cancelled");
    EXPECT_EQ(service->requests().size(), 1);

    // Without an override the provider comes first: failures before any status or log.
    const auto runWith = [](std::optional<AIProviderConfig> provider) -> QString {
        AgentHarness h;
        AgentExecutor::Setup setup{
            .clock = h.clock,
            .tools = h.tools(),
            .findProvider = [provider](const std::optional<QUuid>&) { return provider; },
            .makeService = noService,
            .scriptsAllowed = [] { return false; },
            .suppressor = h.suppressor,
        };
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = "ai.agent";
        node.config = { { "provider", "not-a-uuid" } };
        try {
            AgentExecutor(setup).execute(node, {}, *h.context);
        } catch (const AIExecutionError& error) {
            EXPECT_TRUE(h.recorded.statuses.isEmpty());
            EXPECT_TRUE(h.recorded.log.isEmpty());
            return error.errorDescription();
        }
        return QStringLiteral("(no error)");
    };
    EXPECT_EQ(runWith(std::nullopt), AIExecutionError::noProvider().errorDescription());
    AIProviderConfig noModel;
    noModel.id = QUuid::createUuid();
    EXPECT_EQ(runWith(noModel), "AI API error: No model specified and provider has no default model.");
}

TEST(AgentLoop, ScriptsNeedTheUsersConsent)
{
    AgentHarness harness;
    auto script = std::make_shared<EchoTool>("run_script", "ran");
    auto service = std::make_shared<ScriptedService>(QList<ScriptedService::Step> {
        { toolUse({ call("1", "run_script") }) },
        { answer("done") },
    });
    AgentExecutor::Setup setup{
        .serviceOverride = service,
        .clock = harness.clock,
        .tools = AgentToolCatalog { { "alpha", harness.alpha }, { "run_script", script } },
        .findProvider = noProvider,
        .makeService = noService,
        .scriptsAllowed = [] { return false; },
        .suppressor = harness.suppressor,
    };
    WorkflowNodeData node;
    node.id = QUuid::createUuid();
    node.typeID = "ai.agent";
    node.config = { { "goal", "x" }, { "verify", false }, { "tool_run_script", true }, { "tool_alpha", true } };
    AgentExecutor(setup).execute(node, {}, *harness.context);
    EXPECT_EQ(script->calls.load(), 0);
    EXPECT_TRUE(harness.recorded.log.contains("NOTE run_script is off: allow agents to run scripts in the node's inspector first"));
    EXPECT_TRUE(harness.recorded.log.contains("TOOLS alpha"));
    EXPECT_EQ(*service->requests()[1].messages.last().content,
              "Tool 'run_script' is not enabled for this agent. Available tools: alpha");
}

// A file the write_file tool wrote is the run's own change, as a Write File
// node's is: the flow's own file triggers skip it, and the flow at the top of
// the call chain knows it wrote it.
TEST(AgentLoop, WhatTheWriteToolWroteIsTheRunsOwnChange)
{
    AgentHarness harness;
    QTemporaryDir folder;
    const QString written = QDir(folder.path()).canonicalPath() + "/note.txt";
    const QUuid caller = QUuid::createUuid();
    const QUuid flow = QUuid::createUuid();
    LiveExecutionContext context(LiveExecutionContext::Setup{
        .workflowID = flow, .callStack = SubflowCallStack{{caller, flow}}, .clock = harness.clock});
    auto service = std::make_shared<ScriptedService>(QList<ScriptedService::Step> {
        { toolUse({ call("1", "write_file", QString(R"({"path": "%1", "content": "hi"})").arg(written)) }) },
        { answer("done") },
    });
    AgentExecutor::Setup setup{
        .serviceOverride = service,
        .clock = harness.clock,
        .tools = AgentToolCatalog { { "write_file", std::make_shared<WriteFileTool>() } },
        .findProvider = noProvider,
        .makeService = noService,
        .scriptsAllowed = [] { return false; },
        .suppressor = harness.suppressor,
    };
    WorkflowNodeData node;
    node.id = QUuid::createUuid();
    node.typeID = "ai.agent";
    node.config = { { "goal", "x" }, { "verify", false }, { "tool_write_file", true } };
    AgentExecutor(setup).execute(node, {}, context);
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_EQ(harness.suppressor.judge(flow, written), (SelfEventSuppressor::Verdict { true, true, { caller } }));
    EXPECT_EQ(harness.suppressor.judge(caller, written), (SelfEventSuppressor::Verdict { false, true, { caller } }));
}

// The application's path: the registered built-in tools, a loopback stand-in
// for an OpenAI-compatible server, the provider client factory and the real
// engine. The model reads a file and answers with what it found.
TEST(AgentLoop, ReadsAFileThroughALocalServerAndTheEngine)
{
    QTemporaryDir temp;
    const QString file = QDir(temp.path()).canonicalPath() + "/note.txt";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("the launch code is 4711");
    }
    std::atomic<int> turn { 0 };
    QByteArray secondBody;
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request& request) {
        if (++turn == 1) {
            const QJsonObject arguments { { "path", file } };
            const QJsonObject reply {
                { "choices", QJsonArray { QJsonObject {
                    { "finish_reason", "tool_calls" },
                    { "message", QJsonObject { { "role", "assistant" }, { "content", QJsonValue::Null },
                                               { "tool_calls", QJsonArray { QJsonObject {
                                                   { "id", "call_1" }, { "type", "function" },
                                                   { "function", QJsonObject { { "name", "read_file" },
                                                                               { "arguments", QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)) } } } } } } } } } } },
                { "usage", QJsonObject { { "total_tokens", 30 } } } };
            return LoopbackHttpServer::Reply::json(QJsonDocument(reply).toJson());
        }
        secondBody = request.body;
        return LoopbackHttpServer::Reply::json(
            R"({"choices":[{"finish_reason":"stop","message":{"role":"assistant","content":"4711"}}],"usage":{"total_tokens":12}})");
    });

    ensureBuiltInNodeTypesRegistered();
    InMemoryCredentialStore credentials;
    AIProviderConfig provider;
    provider.id = QUuid::createUuid();
    provider.name = "Local";
    provider.type = AIProviderType::openAICompatible;
    provider.baseURL = QString::fromUtf8(server.url(""));
    provider.defaultModel = "local-model";
    provider.isDefault = true;

    ManualClock clock;
    SelfEventSuppressor suppressor{clock};
    AgentExecutor::Setup setup{
        .clock = clock,
        .tools = builtInAgentTools(),
        .findProvider = [provider](const std::optional<QUuid>& id) -> std::optional<AIProviderConfig> {
            return !id || *id == provider.id ? std::optional(provider) : std::nullopt;
        },
        .makeService = [&credentials](const AIProviderConfig& config, std::stop_token stop) {
            AIServiceEnvironment environment;
            environment.credentials = &credentials;
            environment.connection = AIConnection { std::make_shared<HttpClient>(), stop };
            return makeAIService(config, environment);
        },
        .scriptsAllowed = [] { return false; },
        .suppressor = suppressor,
    };
    auto registry = NodeExecutorRegistry::makeWithEngineExecutors();
    registry->registerExecutor("ai.agent", std::make_shared<AgentExecutor>(setup));

    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = "Agent flow";
    flow.isEnabled = true;
    WorkflowNodeData trigger;
    trigger.id = QUuid::createUuid();
    trigger.typeID = "trigger.input";
    WorkflowNodeData agent;
    agent.id = QUuid::createUuid();
    agent.typeID = "ai.agent";
    agent.config = { { "goal", "What is the launch code in " + file + "?" }, { "verify", false }, { "tool_read_file", true } };
    flow.nodes = { { trigger.id, trigger }, { agent.id, agent } };
    const Connection link { QUuid::createUuid(), trigger.id, "outlet_output", agent.id, "inlet_input" };
    flow.connections = { { link.id, link } };

    WorkerPool pool;
    pool.setMaxThreadCount(2);
    TriggerLoopBreaker breaker { clock };
    WorkflowEngine engine(WorkflowEngine::Dependencies { .pool = pool, .loopBreaker = breaker,
                                                         .types = NodeTypeRegistry::shared(),
                                                         .executors = *registry, .clock = clock });
    const ExecutionRun run = engine.run({ .flow = &flow });

    const NodeExecutionRecord* record = nullptr;
    for (const NodeExecutionRecord& candidate : run.nodeResults)
        if (candidate.nodeID == agent.id)
            record = &candidate;
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->outputPayload) << record->error.value_or("").toStdString();
    EXPECT_EQ(record->outputPayload->data.value("result"), PayloadValue::string("4711"));
    EXPECT_EQ(record->outputPayload->data.value("tools_called"), PayloadValue::array({ PayloadValue::string("read_file") }));
    EXPECT_EQ(record->outputPayload->data.value("tokens_used"), PayloadValue::number(42));
    // The tool's result went back to the model as a tool message.
    EXPECT_TRUE(secondBody.contains("the launch code is 4711")) << secondBody.toStdString();
    EXPECT_TRUE(secondBody.contains("\"tool_call_id\":\"call_1\"")) << secondBody.toStdString();
}
