#include "triggers/triggerfactory.h"

std::unique_ptr<TriggerProtocol> makeSystemTrigger(const WorkflowNodePtr& node)
{
    if (!node)
        return nullptr;
    return nullptr;
}
