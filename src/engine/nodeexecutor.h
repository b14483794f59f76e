#pragma once

#include "model/nodeoutput.h"
#include "model/payload.h"

#include "model/workflowsnapshot.h"

class ExecutionContext;

// Executes the nodes of one type. One executor serves every node of its type
// in every run, on worker threads, possibly for several nodes at once, so it
// must be safe to call concurrently. Expected problems go into the output
// payload (a false "success" and an "error" text); anything thrown fails the
// node with the error's text. Executors that loop or wait watch the
// context's stop flag, and wrap waits for other node tasks in
// WorkerPool::blocking().
class NodeExecutor {
public:
    virtual ~NodeExecutor() = default;

    // `node` is the run's own copy of the node, a plain value that the
    // editor never touches while the run goes on.
    virtual NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) = 0;
};
