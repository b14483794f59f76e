#pragma once

#include "engine/nodeexecutor.h"

// Computes one number from `expression` (placeholders filled first) and puts
// it under `outputKey` (default "result"), rounded to `precision` decimal
// places when one is given. An expression that is not arithmetic fails the
// node with scriptFailed(1, …) quoting the filled expression. Returns only
// that key; the engine sets it over the incoming payload.
class MathExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // Rounds to `places` decimals, halves away from zero; a negative count
    // leaves the value as it is.
    static double rounded(double value, double places);
};
