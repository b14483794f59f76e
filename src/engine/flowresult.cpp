#include "engine/flowresult.h"

#include "catalog/nodetyperegistry.h"
#include "model/codepointorder.h"

#include <algorithm>

namespace {

// Output entries that describe how an agent-style node worked rather than
// what it produced.
bool isBookkeepingKey(const QString& key)
{
    static const QSet<QString> keys{QStringLiteral("trace"), QStringLiteral("steps"), QStringLiteral("tokens_used"),
                                    QStringLiteral("tools_called"), QStringLiteral("budget_exceeded")};
    return keys.contains(key);
}

QString labelOf(const QUuid& nodeID, const WorkflowSnapshot& flow, const NodeTypeRegistry& types)
{
    const WorkflowNodeData* node = flow.node(nodeID);
    return node ? node->displayName(types) : QStringLiteral("node");
}

const Payload* outputOf(const QUuid& nodeID, const ExecutionRun& run)
{
    const auto it = run.nodeResults.constFind(nodeID);
    if (it == run.nodeResults.cend() || !it->outputPayload)
        return nullptr;
    return &*it->outputPayload;
}

std::optional<PayloadValue> explicitValue(const Payload* output)
{
    if (!output)
        return std::nullopt;
    if (const PayloadValue* result = output->data.lookup(QStringLiteral("result")))
        return *result;
    PayloadMap rest;
    for (auto it = output->data.cbegin(); it != output->data.cend(); ++it) {
        if (!isBookkeepingKey(it.key()))
            rest.insert(it.key(), it.value());
    }
    if (rest.isEmpty())
        return std::nullopt;
    return PayloadValue::json(rest);
}

} // namespace

bool didNodeRun(const QUuid& nodeID, const ExecutionRun& run)
{
    const auto it = run.nodeResults.constFind(nodeID);
    if (it == run.nodeResults.cend())
        return false;
    return !it->status.is(NodeExecutionStatus::Kind::skipped) && !it->status.is(NodeExecutionStatus::Kind::disabled);
}

bool isRunLeaf(const QUuid& nodeID, const WorkflowSnapshot& flow, const ExecutionRun& run)
{
    return std::ranges::none_of(flow.connections, [&](const Connection& connection) {
        return connection.startsAt(nodeID) && didNodeRun(connection.targetNodeID, run);
    });
}

FlowResult resolveFlowResult(const ExecutionRun& run, const WorkflowSnapshot& flow, const NodeTypeRegistry& types)
{
    if (flow.resultNodeID && flow.node(*flow.resultNodeID) && didNodeRun(*flow.resultNodeID, run)) {
        if (auto value = explicitValue(outputOf(*flow.resultNodeID, run)))
            return {std::move(value), QStringLiteral("explicit:") + labelOf(*flow.resultNodeID, flow, types)};
    }

    // Which nodes have an outgoing connection to a node that ran: one pass
    // over the connections instead of one per node.
    QSet<QUuid> feedsARunNode;
    for (const Connection& connection : flow.connections) {
        if (didNodeRun(connection.targetNodeID, run))
            feedsARunNode.insert(connection.sourceNodeID);
    }
    QList<QUuid> leaves;
    for (auto it = flow.nodes.cbegin(); it != flow.nodes.cend(); ++it) {
        if (didNodeRun(it.key(), run) && !feedsARunNode.contains(it.key()))
            leaves.append(it.key());
    }

    if (leaves.isEmpty())
        return {std::nullopt, QStringLiteral("none:dead-end")};
    if (leaves.size() == 1) {
        const Payload* output = outputOf(leaves.first(), run);
        if (const PayloadValue* result = output ? output->data.lookup(QStringLiteral("result")) : nullptr)
            return {*result, QStringLiteral("auto:") + labelOf(leaves.first(), flow, types)};
        return {std::nullopt, QStringLiteral("none:side-effect")};
    }

    struct Label {
        QString text;
        QString normalized;
    };
    QList<Label> labels;
    for (const QUuid& leaf : leaves) {
        const QString text = labelOf(leaf, flow, types);
        labels.append({text, text.normalized(QString::NormalizationForm_C)});
    }
    std::ranges::stable_sort(labels, [](const Label& a, const Label& b) { return lessByCodePoints(a.normalized, b.normalized); });
    QStringList joined;
    for (const Label& label : labels)
        joined << label.text;
    return {std::nullopt, QStringLiteral("ambiguous:multi-leaf:") + joined.join(u',')};
}

FlowResult resolveFlowResult(const ExecutionRun& run, const WorkflowSnapshot& flow)
{
    return resolveFlowResult(run, flow, NodeTypeRegistry::shared());
}
