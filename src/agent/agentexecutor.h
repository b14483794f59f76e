#pragma once

#include "agent/agenttool.h"
#include "ai/aiproviderconfig.h"
#include "ai/aiservice.h"
#include "engine/nodeexecutor.h"
#include "platform/optionalservice.h"
#include "platform/required.h"

#include <QMap>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AIProviderManager;
class NodeExecutorRegistry;
class SelfEventSuppressor;
class WallClock;

// The result of one tool call, given back to the model.
struct ToolCallOutcome {
    QString callID;
    QString name;
    QString output;
    bool isError = false;
    bool operator==(const ToolCallOutcome&) const = default;
};

// The agent node: hands a goal to a model with the tools the node switched
// on, runs the tool calls the model asks for (the calls of one reply at the
// same time, on threads of their own) and repeats until the model answers,
// within a limit on tool calls, an optional token budget and one
// verification pass. Cancelling the run stops running scripts, fetches,
// searches and waits at once.
class AgentExecutor final : public NodeExecutor {
public:
    struct Setup {
        // When set, every request goes to this service and the node's
        // provider setting is not read. Optional by design: without it, the
        // node's provider is asked.
        OptionalShared<const AIService> serviceOverride;
        // Paces the request retries (and nothing of the run's log or prompt,
        // which take the system's time).
        Required<const WallClock> clock;
        // The tools the model may be offered (the application's: the
        // built-in catalogue).
        AgentToolCatalog tools;
        // The provider with the id (none: the default provider), or none.
        RequiredCall<std::optional<AIProviderConfig>(const std::optional<QUuid>&)> findProvider;
        // The client for a provider, aborting its requests on `stop`.
        RequiredCall<std::unique_ptr<AIService>(const AIProviderConfig&, std::stop_token stop)> makeService;
        // Whether the user allowed agents to run scripts (the inspector's
        // consent).
        RequiredCall<bool()> scriptsAllowed;
        // Where the files the write_file tool wrote are recorded as the
        // run's own changes, as a Write File node records its own.
        Required<SelfEventSuppressor> suppressor;
    };

    explicit AgentExecutor(Setup setup);

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    static const QString defaultSystemPrompt;
    static const QString defaultVerificationPrompt;

    // The catalogue names, ascending, whose "tool_" switch holds true.
    static QStringList enabledToolNames(const AnyCodable::Map& config, const AgentToolCatalog& catalog);
    static Payload agentOutputPayload(const QString& answer, qint64 steps, const QStringList& toolsCalled,
                                      qint64 tokensUsed, const QList<QMap<QString, QString>>& trace,
                                      const Payload& input, bool budgetExceeded);
    // Runs one call: not enabled, unparsable arguments and a failing tool all
    // give an error outcome; it never throws.
    static ToolCallOutcome runToolCall(const ToolCall& call, const QStringList& enabledNames,
                                       const AgentToolCatalog& catalog, std::stop_token stop);
    // The argument text of a call as its log line shows it.
    static QString toolArgumentsPreview(const QString& argumentsJSON);
    static QString argumentPreview(const QString& key, const AnyCodable& value);

private:
    Setup m_setup;
};

// Registers the agent node's executor under "ai.agent": the system clock, the
// built-in tools, the providers of `providers` (none: no node finds a
// provider), clients over the keychain and the user's consent in the
// preferences.
void registerAgentExecutors(NodeExecutorRegistry& registry, const AIProviderManager* providers);
