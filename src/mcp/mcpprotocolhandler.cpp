#include "mcp/mcpprotocolhandler.h"

#include "mcp/mcptoolrunner.h"
#include "mcp/mcpwire.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMcpProtocol, "com.ferrowisps.app.mcp")

namespace MCPProtocolHandler {

const QSet<QString>& notificationMethods()
{
    static const QSet<QString> methods{QStringLiteral("notifications/initialized"),
                                       QStringLiteral("notifications/cancelled")};
    return methods;
}

namespace {

QByteArray callTool(const JSONRPCRequest& request, const JSONRPCID& id, MCPToolRunner& runner)
{
    if (!request.params || !request.params->isObject())
        return makeErrorResponse(id, JSONRPCErrorKind::invalidParams, QStringLiteral("tools/call requires a params object."));
    const JsonValue* name = request.params->member(QStringLiteral("name"));
    if (!name || !name->isString() || name->toString().isEmpty()) {
        return makeErrorResponse(id, JSONRPCErrorKind::invalidParams,
                                 QStringLiteral("tools/call requires a non-empty tool name."));
    }
    MCPToolRunner::Arguments arguments;
    if (const JsonValue* given = request.params->member(QStringLiteral("arguments")); given && given->isObject()) {
        for (const auto& [key, value] : given->toObject()) {
            if (!arguments.contains(key))
                arguments.insert(key, value);
        }
    }
    return encodeResponse(runner.callTool(name->toString(), arguments).toJson(), id);
}

}  // namespace

std::optional<QByteArray> dispatchJSONRPC(const QString& body, MCPToolRunner& runner)
{
    const auto document = parseJson(body.toUtf8());
    if (!document)
        return makeErrorResponse(JSONRPCID::null(), JSONRPCErrorKind::parseError, QStringLiteral("Invalid JSON."));
    const auto decoded = JSONRPCRequest::decode(*document);
    if (!decoded) {
        return makeErrorResponse(JSONRPCID::null(), JSONRPCErrorKind::invalidRequest,
                                 QStringLiteral("Not a valid JSON-RPC request object."));
    }
    const JSONRPCRequest& request = *decoded;
    if (request.jsonrpc != u"2.0") {
        return makeErrorResponse(request.id.value_or(JSONRPCID::null()), JSONRPCErrorKind::invalidRequest,
                                 QStringLiteral("jsonrpc must be \"2.0\"."));
    }
    if (!request.id) {
        if (notificationMethods().contains(request.method))
            return std::nullopt;
        return makeErrorResponse(JSONRPCID::null(), JSONRPCErrorKind::invalidRequest,
                                 QStringLiteral("Missing id for non-notification method."));
    }
    const JSONRPCID& id = *request.id;
    const QString& method = request.method;
    if (method == u"initialize") {
        return encodeResponse(MCPInitializeResult{protocolVersion, false, serverName, serverVersion}.toJson(), id);
    }
    if (method == u"ping" || notificationMethods().contains(method))
        return encodeResponse(JsonValue(JsonValue::Object{}), id);
    if (method == u"tools/list") {
        JsonValue::Array tools;
        for (const MCPToolDescriptor& tool : runner.listTools())
            tools.push_back(tool.toJson());
        return encodeResponse(JsonValue::Object{{QStringLiteral("tools"), JsonValue(std::move(tools))}}, id);
    }
    if (method == u"tools/call")
        return callTool(request, id, runner);
    qCCritical(lcMcpProtocol).noquote() << "MCP method not found:" << method;
    return makeErrorResponse(id, JSONRPCErrorKind::methodNotFound, QStringLiteral("Unknown method: ") + method);
}

}  // namespace MCPProtocolHandler
