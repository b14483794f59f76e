#include "nodes/system/systemactionsupport.h"

#include "engine/executioncontext.h"

std::optional<QString> nodeConfigText(const WorkflowNodeData& node, const QString& key)
{
    const auto it = node.config.constFind(key);
    return it == node.config.cend() ? std::nullopt : it->stringValue();
}

std::optional<bool> nodeConfigBool(const WorkflowNodeData& node, const QString& key)
{
    const auto it = node.config.constFind(key);
    return it == node.config.cend() ? std::nullopt : it->boolValue();
}

std::optional<double> nodeConfigNumber(const WorkflowNodeData& node, const QString& key)
{
    const auto it = node.config.constFind(key);
    return it == node.config.cend() ? std::nullopt : it->doubleValue();
}

