#include "mcp/mcpwire.h"

#include <QLoggingCategory>

#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcMcpWire, "com.ferrowisps.app.mcp")

JsonValue JSONRPCID::toJson() const
{
    if (const auto* text = std::get_if<QString>(&value))
        return JsonValue(*text);
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return JsonValue(*number);
    return JsonValue();
}

namespace {

std::expected<JSONRPCID, QString> decodeID(const JsonValue& value)
{
    switch (value.type()) {
    case JsonValue::Type::Null:
        return JSONRPCID::null();
    case JsonValue::Type::Integer:
        return JSONRPCID::integer(value.toInteger());
    case JsonValue::Type::Double: {
        // A whole number written with a fraction ("7.0") is still an integer.
        const double number = value.toDouble();
        if (std::trunc(number) == number && number >= -9.2233720368547758e18 && number < 9.2233720368547758e18)
            return JSONRPCID::integer(std::int64_t(number));
        break;
    }
    case JsonValue::Type::String:
        return JSONRPCID::string(value.toString());
    default:
        break;
    }
    return std::unexpected(QStringLiteral("JSON-RPC id must be string, integer, or null"));
}

}  // namespace

std::expected<JSONRPCRequest, QString> JSONRPCRequest::decode(const JsonValue& document)
{
    if (!document.isObject())
        return std::unexpected(QStringLiteral("not an object"));
    JSONRPCRequest request;
    const JsonValue* jsonrpc = document.member(QStringLiteral("jsonrpc"));
    if (!jsonrpc || !jsonrpc->isString())
        return std::unexpected(QStringLiteral("jsonrpc missing or not text"));
    request.jsonrpc = jsonrpc->toString();
    const JsonValue* method = document.member(QStringLiteral("method"));
    if (!method || !method->isString())
        return std::unexpected(QStringLiteral("method missing or not text"));
    request.method = method->toString();
    if (const JsonValue* params = document.member(QStringLiteral("params")); params && !params->isNull())
        request.params = *params;
    if (const JsonValue* id = document.member(QStringLiteral("id"))) {
        auto decoded = decodeID(*id);
        if (!decoded)
            return std::unexpected(decoded.error());
        request.id = *decoded;
    }
    return request;
}

int jsonRPCErrorCode(JSONRPCErrorKind kind)
{
    switch (kind) {
    case JSONRPCErrorKind::parseError:
        return -32700;
    case JSONRPCErrorKind::invalidRequest:
        return -32600;
    case JSONRPCErrorKind::methodNotFound:
        return -32601;
    case JSONRPCErrorKind::invalidParams:
        return -32602;
    case JSONRPCErrorKind::internalError:
        return -32603;
    }
    return -32603;
}

JsonValue MCPToolResult::toJson() const
{
    JsonValue::Array blocks;
    for (const MCPContentBlock& block : content)
        blocks.push_back(JsonValue::Object{{QStringLiteral("text"), block.text}, {QStringLiteral("type"), block.type}});
    JsonValue::Object object{{QStringLiteral("content"), JsonValue(std::move(blocks))}};
    if (isError.value_or(false))
        object.emplace_back(QStringLiteral("isError"), true);
    return JsonValue(std::move(object));
}

JsonValue MCPToolDescriptor::toJson() const
{
    return JsonValue::Object{{QStringLiteral("description"), description},
                             {QStringLiteral("inputSchema"), inputSchema},
                             {QStringLiteral("name"), name}};
}

JsonValue MCPInitializeResult::toJson() const
{
    return JsonValue::Object{
        {QStringLiteral("capabilities"),
         JsonValue::Object{{QStringLiteral("tools"), JsonValue::Object{{QStringLiteral("listChanged"), toolsListChanged}}}}},
        {QStringLiteral("protocolVersion"), protocolVersion},
        {QStringLiteral("serverInfo"),
         JsonValue::Object{{QStringLiteral("name"), serverName}, {QStringLiteral("version"), serverVersion}}}};
}

JsonWriteOptions jsonRPCWriteOptions()
{
    return JsonWriteOptions{.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = false};
}

QByteArray makeErrorResponse(const JSONRPCID& id, JSONRPCErrorKind kind, const QString& message)
{
    const JsonValue envelope = JsonValue::Object{
        {QStringLiteral("error"),
         JsonValue::Object{{QStringLiteral("code"), jsonRPCErrorCode(kind)}, {QStringLiteral("message"), message}}},
        {QStringLiteral("id"), id.toJson()},
        {QStringLiteral("jsonrpc"), "2.0"}};
    auto written = writeJson(envelope, jsonRPCWriteOptions());
    return written ? *written : fixedInternalErrorReply;
}

QByteArray encodeResponse(const JsonValue& result, const JSONRPCID& id)
{
    const JsonValue envelope = JsonValue::Object{
        {QStringLiteral("id"), id.toJson()}, {QStringLiteral("jsonrpc"), "2.0"}, {QStringLiteral("result"), result}};
    auto written = writeJson(envelope, jsonRPCWriteOptions());
    if (written)
        return *written;
    qCCritical(lcMcpWire).noquote() << "MCP response encode failed:" << jsonWriteErrorText(written.error());
    return makeErrorResponse(id, JSONRPCErrorKind::internalError, QStringLiteral("Failed to encode response."));
}
