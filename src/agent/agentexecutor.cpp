#include "agent/agentexecutor.h"

#include "agent/agenttext.h"
#include "agent/builtinagenttools.h"
#include "agent/filetools.h"
#include "ai/aiexecutionerror.h"
#include "ai/aihttp.h"
#include "ai/aiprovidermanager.h"
#include "ai/aiservicefactory.h"
#include "ai/airetry.h"
#include "catalog/nodetypedefinition.h"
#include "catalog/nodetypeids.h"
#include "engine/aiexecutionerror.h"
#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/selfeventsuppressor.h"
#include "model/nodeconfig.h"
#include "model/safepathresolver.h"
#include "model/templateresolver.h"
#include "platform/preferences.h"
#include "platform/wallclock.h"
#include "store/keychainstrings.h"

#include <QDateTime>
#include <QLocale>

#include <thread>
#include <vector>

const QString AgentExecutor::defaultSystemPrompt = QStringLiteral(
    "You are a helpful agent. Use the tools available to answer the user's request. When you are done, reply with "
    "only the answer itself \u2014 the requested fact, value, or content. Do not describe your process, recap the "
    "steps or tools you used, or add confirmations, checkmarks, or emoji.");

const QString AgentExecutor::defaultVerificationPrompt = QStringLiteral(
    "Before finishing, carefully review your work against ALL of the original instructions. Go through each "
    "requirement one by one and check if it was completed. If anything is missing or incomplete, continue working to "
    "fulfill it. Once everything is truly done, reply with only the final answer the user asked for \u2014 not a recap "
    "of what you did, no list of steps or tools, and no status confirmations or emoji.");

namespace {

const QColor& agentTagColor()
{
    static const QColor color = nodeCategoryColor(NodeCategory::Ai);
    return color;
}

// The run's own state: the conversation, counters, lists and log.
struct AgentRun {
    const WorkflowNodeData& node;
    const Payload& input;
    ExecutionContext& context;
    const AgentToolCatalog& catalog;
    std::shared_ptr<const AIService> service;
    const WallClock& clock;
    SelfEventSuppressor& suppressor;
    QString model {};
    double temperature = 0.7;
    qint64 limit = 10;
    qint64 budget = 0;
    bool verify = true;
    QStringList enabledNames {};
    QList<ToolDefinition> definitions {};
    QString goal {};
    QString tag {};

    QList<ChatMessage> conversation {};
    qint64 tokensUsed = 0;
    qint64 steps = 0;
    QStringList toolsCalled {};
    QList<QMap<QString, QString>> trace {};
    bool verified = false;

    void log(LogLine::LogLevel level, const QString& text) const
    {
        context.log(LogLine { QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")), tag,
                              agentTagColor(), level, text });
    }

    void stopIfCancelled() const
    {
        if (context.isCancelled()) {
            log(LogLine::LogLevel::Error, QStringLiteral("STOP cancelled"));
            throw ExecutionError::cancelled();
        }
    }

    ChatCompletionResponse send(bool finalAnswer)
    {
        ChatCompletionRequest request;
        request.messages = conversation;
        request.model = model;
        request.temperature = temperature;
        if (finalAnswer) {
            request.toolChoice = ToolChoice { ToolChoice::Kind::none, {} };
        } else if (!definitions.isEmpty()) {
            request.tools = definitions;
            request.toolChoice = ToolChoice { ToolChoice::Kind::automatic, {} };
        }
        try {
            ChatCompletionResponse reply
                = withAIRetry(3, clock, context.stopToken(), [&] { return service->chat(request); });
            tokensUsed += reply.tokensUsed.value_or(0);
            return reply;
        } catch (const AITransportError& error) {
            // A request the run's stop aborted is the run's cancellation.
            if (error.error().kind == HttpError::Kind::Cancelled && context.isCancelled())
                stopIfCancelled();
            throw;
        } catch (const ExecutionError& error) {
            if (error.errorCase() == ExecutionError::Case::Cancelled)
                log(LogLine::LogLevel::Error, QStringLiteral("STOP cancelled"));
            throw;
        }
    }

    NodeOutput finish(const QString& answer, const QString& closing, bool budgetExceeded) const
    {
        log(LogLine::LogLevel::Success, QStringLiteral("DONE ") + shortenedText(answer, 200) + QStringLiteral(" (")
                + QString::number(steps) + QStringLiteral(" steps, ") + QString::number(tokensUsed) + closing);
        return NodeOutput::payload(AgentExecutor::agentOutputPayload(answer, steps, toolsCalled, tokensUsed, trace,
                                                                     input, budgetExceeded));
    }

    NodeOutput forcedEnd(const QString& logText, const QString& userText, const QString& closing, bool budgetExceeded)
    {
        log(LogLine::LogLevel::Dim, logText);
        // A run cancelled during the last batch asks the model nothing more.
        stopIfCancelled();
        conversation.append(ChatMessage { ChatMessageRole::user, userText, std::nullopt, std::nullopt });
        const ChatCompletionResponse reply = send(true);
        return finish(reply.message.content.value_or(QString()), closing, budgetExceeded);
    }

    NodeOutput limitExit()
    {
        return forcedEnd(QStringLiteral("LIMIT max iterations (") + QString::number(limit)
                             + QStringLiteral(") \u2014 requesting final answer"),
                         QStringLiteral("You've reached the maximum number of iterations (") + QString::number(limit)
                             + QStringLiteral("). Please provide your final answer now."),
                         QStringLiteral(" tokens, max iterations)"), false);
    }

    NodeOutput budgetExit()
    {
        return forcedEnd(QStringLiteral("BUDGET ") + QString::number(tokensUsed) + QLatin1Char('/')
                             + QString::number(budget) + QStringLiteral(" tokens \u2014 requesting final answer"),
                         QStringLiteral("You've reached your token budget. Please provide your final answer now."),
                         QStringLiteral(" tokens, budget exceeded)"), true);
    }

    void runBatch(const QList<ToolCall>& calls)
    {
        for (const ToolCall& call : calls)
            log(LogLine::LogLevel::Info, QStringLiteral("TOOL ") + call.name + QLatin1Char('(')
                    + AgentExecutor::toolArgumentsPreview(call.argumentsJSON) + QLatin1Char(')'));

        // Outcomes are kept by position, so calls that share an id (or have
        // none) each keep their own result.
        std::vector<ToolCallOutcome> outcomes(size_t(calls.size()));
        {
            const std::stop_token stop = context.stopToken();
            std::vector<std::jthread> workers;
            workers.reserve(size_t(calls.size()));
            for (qsizetype i = 0; i < calls.size(); ++i)
                workers.emplace_back([this, &calls, &outcomes, stop, i] {
                    outcomes[size_t(i)] = AgentExecutor::runToolCall(calls[i], enabledNames, catalog, stop);
                });
        } // every worker joined here

        steps += calls.size();
        context.reportStatus(node.id, NodeExecutionStatus::running());
        QStringList names;
        for (const ToolCall& call : calls)
            names.append(call.name);
        context.setNodeAnnotation(node.id, QStringLiteral("Step ") + QString::number(steps) + QStringLiteral(": ")
                                               + names.join(QStringLiteral(", ")));

        for (qsizetype i = 0; i < calls.size(); ++i) {
            const ToolCall& call = calls[i];
            const ToolCallOutcome& outcome = outcomes[size_t(i)];
            conversation.append(ChatMessage { ChatMessageRole::tool, outcome.output, std::nullopt, call.id });
            if (!outcome.isError)
                toolsCalled.append(call.name);
            const QString preview = shortenedText(outcome.output, 200);
            const QString firstLine = preview.section(QLatin1Char('\n'), 0, 0);
            trace.append({ { QStringLiteral("step"), QString::number(steps) },
                           { QStringLiteral("tool"), call.name },
                           { outcome.isError ? QStringLiteral("error") : QStringLiteral("result"), preview } });
            log(outcome.isError ? LogLine::LogLevel::Error : LogLine::LogLevel::Dim,
                QStringLiteral("  \u2190  ") + firstLine);
            if (!outcome.isError && call.name == WriteFileTool().name())
                recordWrite(call);
        }
    }

    // The file a write_file call wrote, found as the tool found it, is the
    // run's own change: its flow's file triggers skip it, and a loop through
    // it is noticed.
    void recordWrite(const ToolCall& call)
    {
        try {
            const std::optional<QString> path = textArgument(parseToolArguments(call.argumentsJSON), QStringLiteral("path"));
            if (!path)
                return;
            if (const auto resolved = SafePathResolver::resolve(*path))
                suppressor.recordRun(context, { *resolved }, SelfEventSuppressor::ownChangeSeconds);
        } catch (const AgentToolError&) {
            // The call wrote, so its arguments did parse; nothing to record otherwise.
        }
    }

    NodeOutput loop()
    {
        log(LogLine::LogLevel::Info, QStringLiteral("GOAL ") + shortenedText(goal, 150));
        if (!enabledNames.isEmpty())
            log(LogLine::LogLevel::Dim, QStringLiteral("TOOLS ") + enabledNames.join(QStringLiteral(", ")));
        if (limit <= 0)
            return limitExit();
        for (;;) {
            stopIfCancelled();
            if (budget >= 1 && tokensUsed >= budget)
                return budgetExit();
            const ChatCompletionResponse reply = send(false);
            conversation.append(reply.message);
            const QString text = reply.message.content.value_or(QString());
            if (reply.stopReason != StopReason::toolUse) {
                if (verify && !verified) {
                    log(LogLine::LogLevel::Dim, QStringLiteral("VERIFY checking work against instructions"));
                    const QString configured = nodeconfig::text(node.config, QStringLiteral("verificationPrompt")).value_or(QString());
                    const QString prompt = configured.isEmpty() ? AgentExecutor::defaultVerificationPrompt
                                                                : resolveTemplate(configured, input);
                    conversation.append(ChatMessage { ChatMessageRole::user, prompt, std::nullopt, std::nullopt });
                    verified = true;
                    continue;
                }
                return finish(text, QStringLiteral(" tokens)"), false);
            }
            if (!reply.message.toolCalls || reply.message.toolCalls->isEmpty())
                return finish(text, QStringLiteral(" tokens)"), false);
            if (!text.isEmpty())
                log(LogLine::LogLevel::Dim, QStringLiteral("THINK ") + shortenedText(text, 200));
            stopIfCancelled();
            runBatch(*reply.message.toolCalls);
            if (steps >= limit)
                return limitExit();
        }
    }
};

std::unique_ptr<AIService> keychainService(const AIProviderConfig& provider, std::stop_token stop)
{
    return makeKeychainAIService(provider, std::move(stop));
}

} // namespace

AgentExecutor::AgentExecutor(Setup setup) : m_setup(std::move(setup)) { }

NodeOutput AgentExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const AgentToolCatalog& catalog = m_setup.tools;
    const AnyCodable::Map& config = node.config;
    const QString goalTemplate = nodeconfig::text(node.config, QStringLiteral("goal")).value_or(QStringLiteral("{{text}}"));
    const QString systemPrompt = nodeconfig::text(node.config, QStringLiteral("systemPrompt")).value_or(defaultSystemPrompt);
    const QString providerText = nodeconfig::text(node.config, QStringLiteral("provider")).value_or(QString());
    const QString configuredModel = nodeconfig::text(node.config, QStringLiteral("model")).value_or(QString());

    std::shared_ptr<const AIService> service;
    QString model;
    if (m_setup.serviceOverride) {
        service = m_setup.serviceOverride.shared();
        model = configuredModel.isEmpty() ? QStringLiteral("mock") : configuredModel;
    } else {
        const QUuid id = QUuid::fromString(providerText);
        const std::optional<AIProviderConfig> provider
            = m_setup.findProvider(id.isNull() ? std::nullopt : std::optional<QUuid>(id));
        if (!provider)
            throw AIExecutionError::noProvider();
        model = configuredModel.isEmpty() ? provider->defaultModel : configuredModel;
        if (model.isEmpty())
            throw AIExecutionError::apiError(QStringLiteral("No model specified and provider has no default model."));
        service = m_setup.makeService(*provider, context.stopToken());
    }

    AgentRun run { node, input, context, catalog, service, *m_setup.clock, *m_setup.suppressor };
    run.model = model;
    run.temperature = nodeconfig::number(config, QStringLiteral("temperature"), 0.7);
    run.limit = nodeconfig::integer(config, QStringLiteral("maxIterations"), 10);
    run.budget = nodeconfig::integer(config, QStringLiteral("tokenBudget"), 0);
    run.verify = nodeconfig::flag(config, QStringLiteral("verify"), true);
    run.tag = node.displayName();
    run.enabledNames = enabledToolNames(config, catalog);
    // Scripts run only after the user's own consent in this application;
    // the switch in a flow (possibly an imported one) is not enough.
    const bool scriptRefused = run.enabledNames.contains(QStringLiteral("run_script")) && !m_setup.scriptsAllowed();
    if (scriptRefused)
        run.enabledNames.removeAll(QStringLiteral("run_script"));
    run.definitions = toolDefinitions(run.enabledNames, catalog);
    run.goal = resolveTemplate(goalTemplate, input);

    const QString now = QLocale::system().toString(QDateTime::currentDateTime(),
                                                   QStringLiteral("dddd, MMMM d, yyyy 'at' h:mm AP t"));
    QString userMessage = run.goal;
    if (!input.isEmpty())
        userMessage += QStringLiteral("\n\nContext from upstream:\n") + input.jsonText();
    run.conversation = {
        ChatMessage { ChatMessageRole::system, systemPrompt + QStringLiteral("\n\nCurrent date and time: ") + now,
                      std::nullopt, std::nullopt },
        ChatMessage { ChatMessageRole::user, userMessage, std::nullopt, std::nullopt },
    };

    context.reportStatus(node.id, NodeExecutionStatus::running());
    if (scriptRefused)
        run.log(LogLine::LogLevel::Dim,
                QStringLiteral("NOTE run_script is off: allow agents to run scripts in the node's inspector first"));
    return run.loop();
}

QStringList AgentExecutor::enabledToolNames(const AnyCodable::Map& config, const AgentToolCatalog& catalog)
{
    QStringList names;
    for (auto it = catalog.cbegin(); it != catalog.cend(); ++it)
        if (nodeconfig::flag(config, QStringLiteral("tool_") + it.key()) == true)
            names.append(it.key());
    return names; // the map's order is ascending
}

Payload AgentExecutor::agentOutputPayload(const QString& answer, qint64 steps, const QStringList& toolsCalled,
                                          qint64 tokensUsed, const QList<QMap<QString, QString>>& trace,
                                          const Payload& input, bool budgetExceeded)
{
    PayloadList called;
    for (const QString& name : toolsCalled)
        called.append(PayloadValue::string(name));
    PayloadMap output {
        { QStringLiteral("result"), PayloadValue::parsingJSON(answer) },
        { QStringLiteral("steps"), PayloadValue::number(double(steps)) },
        { QStringLiteral("tokens_used"), PayloadValue::number(double(tokensUsed)) },
        { QStringLiteral("tools_called"), PayloadValue::array(called) },
    };
    if (!trace.isEmpty()) {
        PayloadList entries;
        for (const auto& entry : trace) {
            PayloadMap map;
            for (auto it = entry.cbegin(); it != entry.cend(); ++it)
                map.insert(it.key(), PayloadValue::string(it.value()));
            entries.append(PayloadValue::json(map));
        }
        output.insert(QStringLiteral("trace"), PayloadValue::array(entries));
    }
    if (budgetExceeded)
        output.insert(QStringLiteral("budget_exceeded"), PayloadValue::boolean(true));
    return input.merging(Payload(output));
}

ToolCallOutcome AgentExecutor::runToolCall(const ToolCall& call, const QStringList& enabledNames,
                                           const AgentToolCatalog& catalog, std::stop_token stop)
{
    ToolCallOutcome outcome { call.id, call.name, QString(), true };
    const auto tool = catalog.constFind(call.name);
    if (!enabledNames.contains(call.name) || tool == catalog.cend()) {
        outcome.output = QStringLiteral("Tool '") + call.name
            + QStringLiteral("' is not enabled for this agent. Available tools: ") + enabledNames.join(QStringLiteral(", "));
        return outcome;
    }
    try {
        outcome.output = (*tool)->execute(parseToolArguments(call.argumentsJSON), stop);
        outcome.isError = false;
    } catch (const std::exception& error) {
        outcome.output = QStringLiteral("ERROR: ") + QString::fromUtf8(error.what());
    } catch (...) {
        outcome.output = QStringLiteral("ERROR: the tool failed");
    }
    return outcome;
}

QString AgentExecutor::argumentPreview(const QString& key, const AnyCodable& value)
{
    QString text;
    switch (value.kind()) {
    case AnyCodable::Kind::String:
        text = shortenedText(*value.stringValue(), 60);
        break;
    case AnyCodable::Kind::Boolean:
        text = *value.boolValue() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case AnyCodable::Kind::Integer:
        text = QString::number(*value.intValue());
        break;
    case AnyCodable::Kind::Double:
        text = QString::number(*value.doubleValue(), 'g', QLocale::FloatingPointShortest);
        break;
    default:
        text = QString::fromUtf8(value.jsonText());
        break;
    }
    return key + QStringLiteral(": \"") + text + QLatin1Char('"');
}

QString AgentExecutor::toolArgumentsPreview(const QString& argumentsJSON)
{
    const auto parsed = AnyCodable::fromJsonText(argumentsJSON.toUtf8());
    if (!parsed || parsed->kind() != AnyCodable::Kind::Map)
        return shortenedText(argumentsJSON, 80);
    QStringList parts;
    const AnyCodable::Map map = *parsed->mapValue();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts.append(argumentPreview(it.key(), it.value()));
    return shortenedText(parts.join(QStringLiteral(", ")), 150);
}

void registerAgentExecutors(NodeExecutorRegistry& registry, const AIProviderManager* providers)
{
    AgentExecutor::Setup setup{
        .clock = SystemClock::shared(),
        .tools = builtInAgentTools(),
        .findProvider = [providers](const std::optional<QUuid>& id) -> std::optional<AIProviderConfig> {
            return providers ? providers->provider(id) : std::nullopt;
        },
        .makeService = &keychainService,
        .scriptsAllowed = [] { return Preferences::shared().boolValue(PreferenceKeys::agentRunScriptAcknowledged); },
        .suppressor = SelfEventSuppressor::shared(),
    };
    registry.registerExecutor(NodeTypeID::aiAgent, std::make_shared<AgentExecutor>(std::move(setup)));
}
