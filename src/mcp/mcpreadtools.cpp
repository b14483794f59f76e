#include "mcp/mcpreadtools.h"

#include "catalog/nodetyperegistry.h"
#include "engine/executionrun.h"
#include "engine/nodeexecutionrecord.h"
#include "model/destructivesummary.h"
#include "model/toolarguments.h"
#include "model/uuidtext.h"
#include "model/variablecatalog.h"
#include "model/workflowagenttool.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"

#include <QLoggingCategory>
#include <QStringDecoder>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMcpRead, "com.ferrowisps.app.mcp")

namespace {

using Arguments = MCPToolRunner::Arguments;

std::optional<QUuid> uuidArgument(const Arguments& arguments, const QString& key)
{
    const QString text = textArgument(arguments, key).value_or(QString());
    // Only the plain 8-4-4-4-12 form; braces are not part of it.
    if (text.size() != 36 || text.startsWith(u'{'))
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

JsonValue seconds(const QDateTime& time)
{
    return JsonValue(double(time.toMSecsSinceEpoch()) / 1000.0);
}

}  // namespace

MCPReadTools::MCPReadTools(WorkflowStore& workflows, ExecutionStore& executions, const NodeTypeRegistry& types)
    : m_workflows(workflows), m_executions(executions), m_types(types)
{
}

QString MCPReadTools::truncationMarker(qint64 byteCount)
{
    return QStringLiteral("\u2026[truncated ") + QString::number(byteCount) + QStringLiteral(" bytes]");
}

QString MCPReadTools::cappedString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= sizeLimit)
        return text;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString head = decoder.decode(bytes.first(sizeLimit));
    return head + truncationMarker(bytes.size());
}

JsonValue MCPReadTools::cappedValue(const JsonValue& value)
{
    if (value.isString())
        return cappedString(value.toString());
    const auto written = writeJson(JsonValue(JsonValue::Array{value}), {.escapeSlashes = true});
    if (!written)
        return value;
    const qint64 size = written->size() - 2;
    return size <= sizeLimit ? value : JsonValue(truncationMarker(size));
}

MCPToolResult MCPReadTools::call(const QString& name, const Arguments& arguments) const
{
    if (name == u"list_workflows")
        return listWorkflows();
    if (name == u"describe_workflow")
        return describeWorkflow(arguments);
    if (name == u"list_runs")
        return listRuns(arguments);
    if (name == u"get_run")
        return getRun(arguments);
    return errorToolResult(QStringLiteral("unknown_tool"), QStringLiteral("Unknown read tool: ") + name);
}

MCPToolResult MCPReadTools::listWorkflows() const
{
    auto flows = m_workflows.loadAllSnapshots();
    if (!flows) {
        qCCritical(lcMcpRead).noquote() << "list_workflows load failed:" << flows.error().errorDescription();
        return errorToolResult(QStringLiteral("internal_error"), QStringLiteral("Failed to load workflows."));
    }
    const auto samples = m_executions.recentStatusSamples(1);
    JsonValue::Array summaries;
    for (const WorkflowSnapshot& flow : *flows) {
        JsonValue::Array triggerTypes;
        QSet<QString> seen;
        for (const QUuid& id : flow.entryNodeIDs(m_types)) {
            const QString type = flow.nodes.value(id).typeID;
            if (!seen.contains(type)) {
                seen.insert(type);
                triggerTypes.push_back(type);
            }
        }
        JsonValue::Object summary{
            {QStringLiteral("id"), uuidText(flow.id)},
            {QStringLiteral("name"), flow.name},
            {QStringLiteral("isEnabled"), flow.isEnabled},
            {QStringLiteral("triggerTypes"), JsonValue(std::move(triggerTypes))},
            {QStringLiteral("usesAI"), flow.usesAI(m_types)},
            {QStringLiteral("containsDestructiveNode"), hasDestructiveNodes(flow, m_types)},
            {QStringLiteral("agentRunnable"), flow.isEnabled && flow.allowAgentRuns}};
        if (samples) {
            const QList<RunStatusSample> own = samples->value(flow.id);
            if (!own.isEmpty())
                summary.emplace_back(QStringLiteral("lastStatus"), own.first().status);
        }
        summaries.push_back(JsonValue(std::move(summary)));
    }
    return textToolResult(JsonValue::Object{{QStringLiteral("workflows"), JsonValue(std::move(summaries))}});
}

MCPToolResult MCPReadTools::describeWorkflow(const Arguments& arguments) const
{
    const auto id = uuidArgument(arguments, QStringLiteral("workflow_id"));
    if (!id)
        return errorToolResult(QStringLiteral("invalid_params"), QStringLiteral("workflow_id must be a valid UUID."));
    auto flows = m_workflows.loadAllSnapshots();
    if (!flows) {
        qCCritical(lcMcpRead).noquote() << "describe_workflow load failed:" << flows.error().errorDescription();
        return errorToolResult(QStringLiteral("internal_error"), QStringLiteral("Failed to load workflow."));
    }
    const auto found = std::find_if(flows->cbegin(), flows->cend(), [&](const WorkflowSnapshot& f) { return f.id == *id; });
    if (found == flows->cend())
        return errorToolResult(QStringLiteral("not_found"), QStringLiteral("No workflow with id ") + uuidText(*id) + u'.');
    const WorkflowSnapshot& flow = *found;

    const QList<QUuid> order = flow.topologicalOrder().value_or(flow.nodeIDs());
    JsonValue::Array nodes;
    for (const QUuid& nodeID : order) {
        const WorkflowNodeData node = flow.nodes.value(nodeID);
        const auto definition = m_types.definition(node.typeID);
        JsonValue::Object summary{{QStringLiteral("id"), uuidText(node.id)},
                                  {QStringLiteral("typeID"), node.typeID},
                                  {QStringLiteral("name"), node.customName ? *node.customName
                                                            : definition      ? definition->name
                                                                              : node.typeID},
                                  {QStringLiteral("isDisabled"), node.isDisabled}};
        QSet<QString> secrets;
        if (definition) {
            summary.emplace_back(QStringLiteral("category"), nodeCategoryRawValue(definition->category));
            summary.emplace_back(QStringLiteral("isDestructive"), definition->isDestructive);
            for (const auto& field : definition->configSchema) {
                if (field.isSecret)
                    secrets.insert(field.id);
            }
        }
        JsonValue::Object config;
        for (auto it = node.config.cbegin(); it != node.config.cend(); ++it) {
            config.emplace_back(it.key(), secrets.contains(it.key()) ? JsonValue(QStringLiteral("[redacted]"))
                                                                     : cappedValue(it.value().toJson()));
        }
        summary.emplace_back(QStringLiteral("config"), JsonValue(std::move(config)));
        const auto variables = VariableCatalog::availableVariables(flow, nodeID, m_types);
        if (!variables.isEmpty()) {
            JsonValue::Array list;
            for (const PayloadVariable& variable : variables)
                list.push_back(JsonValue::Object{{QStringLiteral("description"), variable.description},
                                                 {QStringLiteral("key"), variable.key}});
            summary.emplace_back(QStringLiteral("availableVariables"), JsonValue(std::move(list)));
        }
        nodes.push_back(JsonValue(std::move(summary)));
    }
    JsonValue::Object answer{{QStringLiteral("id"), uuidText(flow.id)},
                             {QStringLiteral("name"), flow.name},
                             {QStringLiteral("isEnabled"), flow.isEnabled},
                             {QStringLiteral("containsDestructiveNode"), hasDestructiveNodes(flow, m_types)},
                             {QStringLiteral("usesAI"), flow.usesAI(m_types)},
                             {QStringLiteral("nodes"), JsonValue(std::move(nodes))}};
    const auto params = WorkflowAgentTool::inputParams(flow, m_types);
    if (!params.isEmpty()) {
        JsonValue::Array keys;
        for (const auto& param : params) {
            JsonValue::Object entry{{QStringLiteral("key"), param.key},
                                    {QStringLiteral("type"), param.type},
                                    {QStringLiteral("description"), param.description}};
            if (param.example && !param.example->isEmpty())
                entry.emplace_back(QStringLiteral("example"), *param.example);
            keys.push_back(JsonValue(std::move(entry)));
        }
        answer.emplace_back(
            QStringLiteral("runPayload"),
            JsonValue::Object{{QStringLiteral("keys"), JsonValue(std::move(keys))},
                              {QStringLiteral("note"),
                               QStringLiteral("Pass these keys in run_workflow's `payload` (or call this workflow's own "
                                              "tool with them) to supply inputs. Omit to run on the saved defaults.")}});
    }
    return textToolResult(JsonValue(std::move(answer)));
}

MCPToolResult MCPReadTools::listRuns(const Arguments& arguments) const
{
    const auto id = uuidArgument(arguments, QStringLiteral("workflow_id"));
    if (!id)
        return errorToolResult(QStringLiteral("invalid_params"), QStringLiteral("workflow_id must be a valid UUID."));
    // Assistants may send a page size as 20.0 or even 20.5: fractions truncate.
    constexpr auto fractions = ArgumentFractions::truncated;
    const qint64 limit = std::clamp<qint64>(
        integerArgument(arguments, QStringLiteral("limit"), fractions).value_or(defaultPageSize), 1, maxPageSize);
    const qint64 offset = std::max<qint64>(integerArgument(arguments, QStringLiteral("offset"), fractions).value_or(0), 0);
    auto runs = m_executions.runs(*id, limit, offset);
    if (!runs) {
        qCCritical(lcMcpRead).noquote() << "list_runs load failed:" << runs.error().errorDescription();
        return errorToolResult(QStringLiteral("internal_error"), QStringLiteral("Failed to load runs."));
    }
    JsonValue::Array list;
    for (const ExecutionRunSummary& run : *runs) {
        JsonValue::Object row{{QStringLiteral("id"), uuidText(run.id)},
                              {QStringLiteral("workflowID"), uuidText(run.workflowID)},
                              {QStringLiteral("status"), run.status},
                              {QStringLiteral("startTime"), seconds(run.startTime)}};
        if (run.endTime)
            row.emplace_back(QStringLiteral("endTime"), seconds(*run.endTime));
        list.push_back(JsonValue(std::move(row)));
    }
    return textToolResult(JsonValue::Object{{QStringLiteral("runs"), JsonValue(std::move(list))}});
}

namespace {

JsonValue payloadSummary(const Payload& payload)
{
    JsonValue::Object object;
    for (const QString& key : payload.data.keys()) {
        const PayloadValue value = payload.data.value(key);
        if (value.type() == PayloadValue::Type::BlobRef)
            object.emplace_back(key, MCPReadTools::truncationMarker(value.blobRefData().byteCount));
        else
            object.emplace_back(key, MCPReadTools::cappedValue(value.plainJson()));
    }
    return JsonValue(std::move(object));
}

}  // namespace

MCPToolResult MCPReadTools::getRun(const Arguments& arguments) const
{
    const auto id = uuidArgument(arguments, QStringLiteral("run_id"));
    if (!id)
        return errorToolResult(QStringLiteral("invalid_params"), QStringLiteral("run_id must be a valid UUID."));
    auto stored = m_executions.run(*id);
    if (!stored) {
        qCCritical(lcMcpRead).noquote() << "get_run load failed:" << stored.error().errorDescription();
        return errorToolResult(QStringLiteral("internal_error"), QStringLiteral("Failed to load run."));
    }
    if (!*stored)
        return errorToolResult(QStringLiteral("not_found"), QStringLiteral("No run with id ") + uuidText(*id) + u'.');
    const ExecutionRun run = ExecutionStore::makeRun(**stored);
    QList<NodeExecutionRecord> records = run.nodeResults.values();
    std::stable_sort(records.begin(), records.end(),
                     [](const NodeExecutionRecord& a, const NodeExecutionRecord& b) { return a.startTime < b.startTime; });
    JsonValue::Array nodes;
    for (const NodeExecutionRecord& record : records) {
        JsonValue::Object entry{{QStringLiteral("nodeID"), uuidText(record.nodeID)},
                                {QStringLiteral("name"), record.nodeName},
                                {QStringLiteral("typeID"), record.nodeTypeID},
                                {QStringLiteral("status"), nodeStatusWord(record.status)},
                                {QStringLiteral("startTime"), seconds(record.startTime)}};
        if (record.endTime)
            entry.emplace_back(QStringLiteral("endTime"), seconds(*record.endTime));
        if (const auto duration = record.durationMs())
            entry.emplace_back(QStringLiteral("durationMs"), JsonValue(std::int64_t(*duration)));
        if (record.error)
            entry.emplace_back(QStringLiteral("error"), cappedString(*record.error));
        if (record.annotation)
            entry.emplace_back(QStringLiteral("annotation"), cappedString(*record.annotation));
        if (record.inputPayload)
            entry.emplace_back(QStringLiteral("input"), payloadSummary(*record.inputPayload));
        if (record.outputPayload)
            entry.emplace_back(QStringLiteral("output"), payloadSummary(*record.outputPayload));
        nodes.push_back(JsonValue(std::move(entry)));
    }
    JsonValue::Object answer{{QStringLiteral("id"), uuidText(run.id)},
                             {QStringLiteral("workflowID"), uuidText(run.workflowID)},
                             {QStringLiteral("status"), runStatusWord(run.status)},
                             {QStringLiteral("startTime"), seconds(run.startTime)}};
    if (run.endTime)
        answer.emplace_back(QStringLiteral("endTime"), seconds(*run.endTime));
    answer.emplace_back(QStringLiteral("nodes"), JsonValue(std::move(nodes)));
    return textToolResult(JsonValue(std::move(answer)));
}
