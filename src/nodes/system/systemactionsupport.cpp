#include "nodes/system/systemactionsupport.h"

#include "engine/cancellation.h"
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

struct RunStopToken::Link {
    Cancellation::Subscription subscription;
};

RunStopToken::RunStopToken(const ExecutionContext& context) : m_link(std::make_shared<Link>())
{
    std::stop_source source = m_source;
    m_link->subscription = context.cancellation().subscribe([source]() mutable { source.request_stop(); });
}
