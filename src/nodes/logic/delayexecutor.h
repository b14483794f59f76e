#pragma once

#include "engine/nodeexecutor.h"

// Holds the run at this node for `seconds` (default 1) and passes the payload
// on unchanged, showing a countdown on the card that is refreshed every
// 100 ms on the run's clock and cleared at the end. Stopping the run ends the
// wait at once with ExecutionError::cancelled(); the card keeps its last
// countdown then.
class DelayExecutor final : public NodeExecutor {
public:
    // Waits are capped here (about 31,700 years), so the remaining time in
    // milliseconds always fits a signed 64-bit count.
    static constexpr double maxSeconds = 1e12;
    static constexpr double refreshSeconds = 0.1;

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;
};
