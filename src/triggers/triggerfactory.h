#pragma once

#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <functional>
#include <memory>

// Makes the live trigger object of a trigger node, by its type id; null for
// a type that has none (the manual input trigger, unknown types).
using TriggerFactory = std::function<std::unique_ptr<TriggerProtocol>(const WorkflowNodePtr& node)>;

struct TriggerServices;

// The trigger of the node's type made with `services`; null for a type
// without one.
std::unique_ptr<TriggerProtocol> makeTrigger(const WorkflowNodePtr& node, TriggerServices& services);
