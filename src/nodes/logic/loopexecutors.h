#pragma once

#include "engine/nodeexecutor.h"

// The loop nodes do not loop themselves: each reads its settings and hands
// the engine a loop request, and the engine runs the iterations. Neither
// holds state, fails or uses the run context.

// One iteration per element of the list under `arrayKey` (default "items"),
// each element under `itemKey` (default "item"). The key is one top-level
// key, never a path; a single non-list value gives one iteration.
class ForEachExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;
};

// Loops until (or, with conditionMode "while", while) the text at
// `conditionField` equals `conditionValue`, at most `maxIterations` times
// (default 20). The incoming payload is the seed, unchanged.
class WhileExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;
};
