#include "nodes/system/keepawakeexecutors.h"

#include "nodes/system/systemactionsupport.h"

NodeOutput KeepAwakeExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString scope = nodeconfig::text(node.config, QStringLiteral("scope")).value_or(QStringLiteral("screenOn"));
    // A negative timeout is passed on as read; the manager gives it no deadline.
    const double minutes = nodeconfig::number(node.config, QStringLiteral("timeoutMinutes")).value_or(0.0);
    const bool awake = m_manager->acquire(node.id, scope, minutes);
    Payload output {
        { QStringLiteral("awake"), PayloadValue::boolean(awake) },
        { QStringLiteral("scope"), PayloadValue::string(scope) },
        { QStringLiteral("timeoutMinutes"), PayloadValue::number(minutes) },
    };
    if (!awake)
        output.data.insert(QStringLiteral("error"), PayloadValue::string(refusedMessage));
    return NodeOutput::payload(input.merging(output));
}

NodeOutput AllowSleepExecutor::execute(const WorkflowNodeData&, const Payload& input, ExecutionContext&)
{
    const int released = m_manager->releaseAll();
    return NodeOutput::payload(input.merging(Payload {
        { QStringLiteral("awake"), PayloadValue::boolean(false) },
        { QStringLiteral("released"), PayloadValue::number(released) },
    }));
}
