#include "model/destructivesummary.h"

#include "catalog/nodetyperegistry.h"
#include "model/codepointorder.h"

#include <QHashFunctions>

#include <algorithm>

bool hasDestructiveNodes(const WorkflowSnapshot& flow, const NodeTypeRegistry& registry)
{
    for (const WorkflowNodeData& node : flow.nodes) {
        const auto definition = registry.definition(node.typeID);
        if (!definition)
            continue;
        if (definition->isDestructive || definition->hint(node.config))
            return true;
    }
    return false;
}

QList<DestructiveSummary> destructiveSummaries(const WorkflowSnapshot& flow, const NodeTypeRegistry& registry)
{
    QList<DestructiveSummary> summaries;
    for (const WorkflowNodeData& node : flow.nodes) {
        const auto definition = registry.definition(node.typeID);
        if (!definition)
            continue;
        const std::optional<DestructiveHint> hint = definition->hint(node.config);
        if (!definition->isDestructive && !hint)
            continue;
        summaries.append({node.id, node.typeID, node.customName.value_or(definition->name),
                          hint ? std::optional<QString>(hint->copy) : std::nullopt});
    }
    std::stable_sort(summaries.begin(), summaries.end(), [](const auto& a, const auto& b) {
        return lessByCodePoints(a.displayName, b.displayName);
    });
    return summaries;
}

size_t qHash(const DestructiveSummary& summary, size_t seed)
{
    return qHashMulti(seed, summary.nodeID, summary.typeID, summary.displayName,
                      summary.hintCopy.value_or(QString()), summary.hintCopy.has_value());
}
