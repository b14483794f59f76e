#pragma once

#include "mcp/mcptoolrunner.h"

#include <QString>

class ExecutionStore;
class NodeTypeRegistry;
class WorkflowStore;

// The four built-in tools that only read: the flow library in brief, one flow
// in detail (secrets redacted), a page of a flow's runs, and one run with
// every node. Answers are bounded: texts and values beyond 16 KiB are cut
// with a marker giving the full size, and spilled values are never read.
class MCPReadTools {
public:
    static constexpr qint64 sizeLimit = 16'384;
    static constexpr qint64 defaultPageSize = 20;
    static constexpr qint64 maxPageSize = 200;

    MCPReadTools(WorkflowStore& workflows, ExecutionStore& executions, const NodeTypeRegistry& types);

    MCPToolResult call(const QString& name, const MCPToolRunner::Arguments& arguments) const;

    // The marker that stands for `byteCount` bytes left out.
    static QString truncationMarker(qint64 byteCount);
    static QString cappedString(const QString& text);
    static JsonValue cappedValue(const JsonValue& value);

private:
    MCPToolResult listWorkflows() const;
    MCPToolResult describeWorkflow(const MCPToolRunner::Arguments& arguments) const;
    MCPToolResult listRuns(const MCPToolRunner::Arguments& arguments) const;
    MCPToolResult getRun(const MCPToolRunner::Arguments& arguments) const;

    WorkflowStore& m_workflows;
    ExecutionStore& m_executions;
    const NodeTypeRegistry& m_types;
};
