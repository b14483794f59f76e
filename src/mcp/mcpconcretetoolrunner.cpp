#include "mcp/mcpconcretetoolrunner.h"

#include "engine/flowresult.h"
#include "mcp/mcptoolcatalogue.h"
#include "model/jsonobject.h"
#include "model/uuidtext.h"
#include "model/workflowagenttool.h"
#include "platform/mainthreadcall.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QRegularExpression>
#include <QStringDecoder>

#include <condition_variable>
#include <mutex>

MCPToolResult textToolResult(const JsonValue& document)
{
    auto written = writeJson(document, {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = false});
    if (!written)
        return errorToolResult(QStringLiteral("internal_error"), QStringLiteral("Failed to serialize tool result."));
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(*written);
    if (decoder.hasError())
        return errorToolResult(QStringLiteral("internal_error"), QStringLiteral("Failed to serialize tool result."));
    return MCPToolResult{{MCPContentBlock{QStringLiteral("text"), text}}, std::nullopt};
}

QString errorResultText(const QString& code, const QString& message)
{
    const JsonValue object = JsonValue::Object{{QStringLiteral("error"), code}, {QStringLiteral("message"), message}};
    auto written = writeJson(object, {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = true});
    if (!written)
        return QStringLiteral(R"({"error":"internal_error","message":"unserializable error"})");
    return QString::fromUtf8(*written);
}

MCPToolResult errorToolResult(const QString& code, const QString& message)
{
    return MCPToolResult{{MCPContentBlock{QStringLiteral("text"), errorResultText(code, message)}}, true};
}

MCPConcreteToolRunner::MCPConcreteToolRunner(WorkflowStore& workflows, ExecutionStore& executions,
                                             const NodeTypeRegistry& types, AgentRun agentRun)
    : m_workflows(workflows), m_types(types), m_readTools(workflows, executions, types), m_agentRun(std::move(agentRun))
{
}

MCPConcreteToolRunner::AgentRun MCPConcreteToolRunner::coordinatorRun(TriggerCoordinator& coordinator,
                                                                      double timeoutSeconds)
{
    return [&coordinator, timeoutSeconds](const QUuid& id, const Payload& payload,
                                                                   std::stop_token stop) {
        // The answer arrives on the main thread; this thread waits for it (or
        // for a stop) without holding anything the main thread needs.
        struct Box {
            std::mutex mutex;
            std::condition_variable_any changed;
            std::optional<AgentRunResult> result;
            bool done = false;
        };
        auto box = std::make_shared<Box>();
        auto settle = [box](std::optional<AgentRunResult> result) {
            std::lock_guard lock(box->mutex);
            box->result = std::move(result);
            box->done = true;
            box->changed.notify_all();
        };
        const bool asked = runOnMainThread(
            [&] {
                const QFuture<AgentRunResult> answer = coordinator.runForAgent(id, payload, timeoutSeconds);
                if (answer.isFinished()) {
                    settle(answer.isCanceled() || answer.resultCount() == 0 ? std::nullopt
                                                                            : std::optional(answer.result()));
                    return;
                }
                auto* watcher = new QFutureWatcher<AgentRunResult>(&coordinator);
                QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, settle] {
                    const QFuture<AgentRunResult> done = watcher->future();
                    settle(done.isCanceled() || done.resultCount() == 0 ? std::nullopt
                                                                        : std::optional(done.result()));
                    watcher->deleteLater();
                });
                watcher->setFuture(answer);
            },
            stop);
        std::optional<AgentRunResult> result;
        if (asked) {
            std::unique_lock lock(box->mutex);
            box->changed.wait(lock, stop, [&] { return box->done; });
            result = box->result;
        }
        if (!result) {
            // The application is going away: the request was not taken up, or
            // its answer went with the coordinator.
            return AgentRunResult{AgentRunResult::Error{QStringLiteral("internal_error"),
                                                        QStringLiteral("The application is shutting down.")}};
        }
        return *result;
    };
}

namespace {

struct ExposedFlows {
    QList<WorkflowSnapshot> flows;
    QHash<QUuid, QString> names;
};

ExposedFlows exposedFlows(const QList<WorkflowSnapshot>& all)
{
    ExposedFlows exposed;
    for (const WorkflowSnapshot& flow : all) {
        if (flow.isEnabled && flow.allowAgentRuns)
            exposed.flows << flow;
    }
    exposed.names = WorkflowAgentTool::toolNames(exposed.flows, builtInToolNames());
    return exposed;
}

bool isUUIDText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern.match(text).hasMatch();
}

}  // namespace

QList<MCPToolDescriptor> MCPConcreteToolRunner::listTools()
{
    QList<MCPToolDescriptor> tools = builtInToolDescriptors();
    auto loaded = m_workflows.loadAllSnapshots();
    if (!loaded)
        return tools;
    const ExposedFlows exposed = exposedFlows(*loaded);
    for (const WorkflowSnapshot& flow : exposed.flows) {
        const auto name = exposed.names.constFind(flow.id);
        if (name == exposed.names.cend())
            continue;
        QString description = QStringLiteral("Run the \"") + flow.name + QStringLiteral("\" Ferrowisps workflow.");
        if (flow.usesAI(m_types))
            description += QStringLiteral(" Uses AI.");
        tools << MCPToolDescriptor{*name, description, WorkflowAgentTool::inputSchema(flow, m_types)};
    }
    return tools;
}

MCPToolResult MCPConcreteToolRunner::callTool(const QString& name, const Arguments& arguments)
{
    if (readToolNames().contains(name))
        return m_readTools.call(name, arguments);
    if (name == u"run_workflow")
        return runWorkflow(arguments);
    const auto flow = flowTool(name);
    if (!flow)
        return errorToolResult(QStringLiteral("unknown_tool"), QStringLiteral("Unknown tool: ") + name);
    return runFlowTool(*flow, arguments);
}

std::optional<WorkflowSnapshot> MCPConcreteToolRunner::flowTool(const QString& name) const
{
    if (builtInToolNames().contains(name))
        return std::nullopt;
    auto loaded = m_workflows.loadAllSnapshots();
    if (!loaded)
        return std::nullopt;
    const ExposedFlows exposed = exposedFlows(*loaded);
    // Walk in list order so a clash of names resolves the same way every time.
    for (const WorkflowSnapshot& flow : exposed.flows) {
        if (exposed.names.value(flow.id) == name)
            return flow;
    }
    return std::nullopt;
}

MCPToolResult MCPConcreteToolRunner::runWorkflow(const Arguments& arguments) const
{
    const JsonValue idValue = arguments.value(QStringLiteral("workflow_id"));
    if (!idValue.isString() || !isUUIDText(idValue.toString()))
        return errorToolResult(QStringLiteral("invalid_params"), QStringLiteral("workflow_id must be a valid UUID."));
    const QUuid id = uuidFromText(idValue.toString());
    const JsonValue given = arguments.value(QStringLiteral("payload"));
    const Arguments payloadObject = given.isObject() ? WorkflowAgentTool::arguments(given) : Arguments();

    Payload payload;
    std::optional<WorkflowSnapshot> flow;
    if (auto loaded = m_workflows.snapshot(id))
        flow = std::move(*loaded);
    payload = flow ? WorkflowAgentTool::payload(payloadObject, *flow, m_types) : Payload(payloadValues(payloadObject));
    return toolResult(m_agentRun(id, payload, m_stop.get_token()));
}

MCPToolResult MCPConcreteToolRunner::runFlowTool(const WorkflowSnapshot& flow, const Arguments& arguments) const
{
    return toolResult(m_agentRun(flow.id, WorkflowAgentTool::payload(arguments, flow, m_types), m_stop.get_token()));
}

PayloadMap MCPConcreteToolRunner::payloadValues(const Arguments& object)
{
    PayloadMap map;
    for (auto it = object.cbegin(); it != object.cend(); ++it)
        map.insert(it.key(), WorkflowAgentTool::payloadValue(it.value()));
    return map;
}

MCPToolResult MCPConcreteToolRunner::toolResult(const AgentRunResult& result) const
{
    if (const auto* completed = result.completed()) {
        const ExecutionRun& run = completed->run;
        std::optional<PayloadValue> value;
        QString source = QStringLiteral("none:unavailable");
        if (auto loaded = m_workflows.snapshot(run.workflowID); loaded && *loaded) {
            const FlowResult resolved = resolveFlowResult(run, **loaded, m_types);
            value = resolved.value;
            source = resolved.source;
        }
        JsonValue::Object object{{QStringLiteral("status"), runStatusWord(run.status)},
                                 {QStringLiteral("run_id"), uuidText(run.id)},
                                 {QStringLiteral("output_source"), source}};
        if (value)
            object.emplace_back(QStringLiteral("output"), cappedJSONValue(*value, 16'384));
        return textToolResult(JsonValue(std::move(object)));
    }
    if (const auto* running = result.running()) {
        return textToolResult(JsonValue::Object{
            {QStringLiteral("status"), "running"},
            {QStringLiteral("run_id"), uuidText(running->runID)},
            {QStringLiteral("hint"),
             QStringLiteral("Still running. Call get_run with run_id to fetch the result when it finishes.")}});
    }
    if (const auto* conflict = result.conflict()) {
        JsonValue::Object object{
            {QStringLiteral("status"), "already_running"},
            {QStringLiteral("message"), conflict->message},
            {QStringLiteral("hint"), QStringLiteral("A run is already in progress for this workflow. Call get_run with "
                                                    "run_id to retrieve its result \u2014 do not start another run.")}};
        if (conflict->runID)
            object.emplace_back(QStringLiteral("run_id"), uuidText(*conflict->runID));
        return textToolResult(JsonValue(std::move(object)));
    }
    const auto* error = result.error();
    return errorToolResult(error->code, error->message);
}
