#pragma once

#include "mcp/mcpreadtools.h"
#include "mcp/mcptoolrunner.h"
#include "model/payload.h"
#include "model/workflowsnapshot.h"
#include "triggers/agentrunresult.h"

#include <QUuid>

#include <functional>
#include <stop_token>

class ExecutionStore;
class NodeTypeRegistry;
class RunRegistry;
class TriggerCoordinator;
class WorkflowStore;

// The tools an assistant sees: the five built-ins, then one tool per enabled,
// exposed flow named after it. Runs go through the trigger coordinator on the
// main thread; the calling (request) thread waits for the answer, never the
// main thread. Flows are loaded afresh on every call.
class MCPConcreteToolRunner final : public MCPToolRunner {
public:
    // Asks for an agent run and blocks until the coordinator answers (the run
    // ended or its time-out passed).
    // A stop request gives up the wait (the run itself goes on).
    using AgentRun
        = std::function<AgentRunResult(const QUuid& workflowID, const Payload& payload, std::stop_token stop)>;

    static constexpr double agentRunTimeoutSeconds = 60;

    MCPConcreteToolRunner(WorkflowStore& workflows, ExecutionStore& executions, const NodeTypeRegistry& types,
                          AgentRun agentRun);

    // An AgentRun that hops to the main thread for the coordinator's
    // runForAgent with `timeoutSeconds`, then waits on the calling thread.
    static AgentRun coordinatorRun(TriggerCoordinator& coordinator, double timeoutSeconds = agentRunTimeoutSeconds);

    QList<MCPToolDescriptor> listTools() override;
    MCPToolResult callTool(const QString& name, const Arguments& arguments) override;
    void abandonWaits() override { m_stop.request_stop(); }

    // The tool result an assistant reads for a run request's outcome.
    MCPToolResult toolResult(const AgentRunResult& result) const;
    // Plain conversion of JSON members to payload values, for a flow whose
    // input shape is unknown.
    static PayloadMap payloadValues(const Arguments& object);

private:
    std::optional<WorkflowSnapshot> flowTool(const QString& name) const;
    MCPToolResult runWorkflow(const Arguments& arguments) const;
    MCPToolResult runFlowTool(const WorkflowSnapshot& flow, const Arguments& arguments) const;

    WorkflowStore& m_workflows;
    const NodeTypeRegistry& m_types;
    MCPReadTools m_readTools;
    AgentRun m_agentRun;
    std::stop_source m_stop;
};
