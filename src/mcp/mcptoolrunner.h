#pragma once

#include "mcp/mcpwire.h"

#include <QList>
#include <QMap>
#include <QString>

// What the protocol handler hands "tools/list" and "tools/call" to. Neither
// call fails: a failing tool is a result with isError set. Both may be called
// from several request threads at once and may block (a run waits up to a
// minute), so they never run on the main thread.
class MCPToolRunner {
public:
    using Arguments = QMap<QString, JsonValue>;

    virtual ~MCPToolRunner() = default;
    virtual QList<MCPToolDescriptor> listTools() = 0;
    virtual MCPToolResult callTool(const QString& name, const Arguments& arguments) = 0;
    // Releases every call still waiting (the server is going away); they
    // answer at once instead of blocking the shutdown.
    virtual void abandonWaits() { }
};

// The three shapes of a tool answer.
// One text block holding `document` written compactly with sorted keys and
// "/" unescaped; the error result "internal_error" when it cannot be written.
MCPToolResult textToolResult(const JsonValue& document);
// The error object {"error", "message"}, written with sorted keys and "/"
// escaped.
QString errorResultText(const QString& code, const QString& message);
// One text block holding the error object, with isError true.
MCPToolResult errorToolResult(const QString& code, const QString& message);
