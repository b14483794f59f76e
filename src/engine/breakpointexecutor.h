#pragma once

#include "engine/breakpointtable.h"
#include "engine/nodeexecutor.h"

#include <memory>

// Holds a run at a breakpoint node until the user continues it on the canvas
// (its card reads "Continue →") or stops the run, then passes the input on.
// Only a run someone watches live can be continued: in any other run the
// breakpoint passes at once and says so in the run's log.
class BreakpointExecutor final : public NodeExecutor {
public:
    static const QString continueAnnotation; // "Continue →"

    explicit BreakpointExecutor(BreakpointTable& table) : m_table(table) { }

    static std::shared_ptr<BreakpointExecutor> shared();

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    BreakpointTable& table() const { return m_table; }

private:
    BreakpointTable& m_table;
};
