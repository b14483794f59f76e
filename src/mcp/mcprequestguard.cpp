#include "mcp/mcprequestguard.h"

#include "platform/httprequest.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMcpGuard, "com.ferrowisps.app.mcp")

namespace MCPRequestGuard {

bool isLoopbackHost(const QString& host)
{
    const QStringList pieces = host.split(u':', Qt::SkipEmptyParts);
    const QString name = (pieces.isEmpty() ? host : pieces.first()).toLower();
    return name == u"127.0.0.1" || name == u"localhost";
}

std::optional<Refusal> authorizeMCPRequest(const QHash<QString, QString>& headers, const QString& token)
{
    const auto host = headers.constFind(QStringLiteral("host"));
    if (host == headers.cend() || !isLoopbackHost(*host)) {
        qCCritical(lcMcpGuard) << "MCP request denied: Host not in loopback allowlist";
        return Refusal{403, QStringLiteral("host_not_allowed")};
    }
    if (headers.contains(QStringLiteral("origin"))) {
        qCCritical(lcMcpGuard) << "MCP request denied: Origin header present (DNS-rebinding defense)";
        return Refusal{403, QStringLiteral("origin_forbidden")};
    }
    const QByteArray given = headers.value(QStringLiteral("authorization")).toUtf8();
    const QByteArray expected = QByteArrayLiteral("Bearer ") + token.toUtf8();
    // Without a token nothing can be authorised: "Bearer " alone must not
    // open the endpoint.
    if (token.isEmpty() || !constantTimeEquals(given, expected)) {
        qCCritical(lcMcpGuard) << "MCP request denied: Bearer token mismatch";
        return Refusal{401, QStringLiteral("unauthorized")};
    }
    return std::nullopt;
}

}  // namespace MCPRequestGuard
