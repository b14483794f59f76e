#pragma once

#include "mcp/mcpwire.h"

#include <QList>
#include <QSet>
#include <QString>

// The five built-in tools, in the order every "tools/list" starts with.
enum class MCPBuiltInTool { listWorkflows, describeWorkflow, runWorkflow, getRun, listRuns };

QString builtInToolName(MCPBuiltInTool tool);
MCPToolDescriptor descriptor(MCPBuiltInTool tool);
QList<MCPToolDescriptor> builtInToolDescriptors();

// {"type":"object","properties":{...}} with "required" only when not empty.
JsonValue objectSchema(const JsonValue::Object& properties, const QStringList& required);

// The names no flow tool may take, and those the read tools answer.
const QSet<QString>& builtInToolNames();
const QSet<QString>& readToolNames();
