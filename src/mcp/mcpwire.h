#pragma once

#include "model/jsonwriter.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

// The JSON-RPC 2.0 records of the MCP endpoint and their one encoding:
// compact, keys sorted, "/" left unescaped, UTF-8.

// A request id: text, a 64-bit integer, or null.
struct JSONRPCID {
    std::variant<std::monostate, QString, std::int64_t> value;

    static JSONRPCID null() { return {}; }
    static JSONRPCID string(const QString& text) { return {text}; }
    static JSONRPCID integer(std::int64_t number) { return {number}; }

    JsonValue toJson() const;
    bool operator==(const JSONRPCID&) const = default;
};

// A decoded request. `id` absent: a notification; present and null: the null id.
struct JSONRPCRequest {
    QString jsonrpc;
    std::optional<JSONRPCID> id;
    QString method;
    std::optional<JsonValue> params;  // absent when missing or null

    // Fails (with a reason) when a required member is missing or mistyped, or
    // the id is neither text, an integer nor null.
    static std::expected<JSONRPCRequest, QString> decode(const JsonValue& document);
};

enum class JSONRPCErrorKind { parseError, invalidRequest, methodNotFound, invalidParams, internalError };
int jsonRPCErrorCode(JSONRPCErrorKind kind);

struct MCPContentBlock {
    QString type;
    QString text;
    bool operator==(const MCPContentBlock&) const = default;
};

struct MCPToolResult {
    QList<MCPContentBlock> content;
    std::optional<bool> isError;

    JsonValue toJson() const;  // "isError" only when true
    bool operator==(const MCPToolResult&) const = default;
};

struct MCPToolDescriptor {
    QString name;
    QString description;
    JsonValue inputSchema;

    JsonValue toJson() const;
    bool operator==(const MCPToolDescriptor&) const = default;
};

struct MCPInitializeResult {
    QString protocolVersion;
    bool toolsListChanged = false;
    QString serverName;
    QString serverVersion;

    JsonValue toJson() const;
};

// The options every JSON-RPC reply is written with.
JsonWriteOptions jsonRPCWriteOptions();

// The encoded error reply, or the fixed internal-error text should that fail.
QByteArray makeErrorResponse(const JSONRPCID& id, JSONRPCErrorKind kind, const QString& message);
// The encoded success reply around `result`; an internal-error reply with the
// same id when the result cannot be written.
QByteArray encodeResponse(const JsonValue& result, const JSONRPCID& id);

inline const QByteArray fixedInternalErrorReply
    = QByteArrayLiteral(R"({"error":{"code":-32603,"message":"internal error"},"id":null,"jsonrpc":"2.0"})");
