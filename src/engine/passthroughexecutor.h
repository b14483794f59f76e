#pragma once

#include "engine/nodeexecutor.h"

// Passes its input on unchanged: the executor of trigger and emitter nodes
// and of every type without an executor of its own.
class PassthroughExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;
};
