#include "mcp/mcprequestguard.h"

#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcMcpGuard, "com.ferrowisps.app.mcp")

namespace MCPRequestGuard {

bool isLoopbackHost(const QString& host)
{
    const QStringList pieces = host.split(u':', Qt::SkipEmptyParts);
    const QString name = (pieces.isEmpty() ? host : pieces.first()).toLower();
    return name == u"127.0.0.1" || name == u"localhost";
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b)
{
    unsigned difference = a.size() == b.size() ? 0u : 1u;
    const qsizetype length = std::max(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const unsigned x = i < a.size() ? uchar(a.at(i)) : 0u;
        const unsigned y = i < b.size() ? uchar(b.at(i)) : 0u;
        difference |= x ^ y;
    }
    return difference == 0;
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
