#include "engine/passthroughexecutor.h"

NodeOutput PassthroughExecutor::execute(const WorkflowNodeData&, const Payload& input, ExecutionContext&)
{
    return NodeOutput::payload(input);
}
