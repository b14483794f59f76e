#pragma once

#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <functional>
#include <memory>

// Makes the live trigger object of a trigger node, by its type id; null for
// a type that has none (the manual input trigger, unknown types).
using TriggerFactory = std::function<std::unique_ptr<TriggerProtocol>(const WorkflowNodePtr& node)>;

// The application's factory: the triggers built in this library.
std::unique_ptr<TriggerProtocol> makeSystemTrigger(const WorkflowNodePtr& node);
