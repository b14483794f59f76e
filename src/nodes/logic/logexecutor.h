#pragma once

#include "engine/nodeexecutor.h"

// Writes the payload as one line, "[Log] key: value, key: value", to the
// process's standard output and passes the payload on unchanged. Bearer
// tokens are masked; internal keys are printed like any other.
class LogExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The line without its line feed.
    static QString line(const Payload& payload);
};
