#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// Whether a well-formed POST to "/mcp" may reach the protocol handler: only a
// loopback Host, no Origin (browsers send one on rebound requests; the shim
// never does), and the bearer token compared in constant time.
namespace MCPRequestGuard {

struct Refusal {
    int status = 0;
    QString error;
    bool operator==(const Refusal&) const = default;
};

// Nothing when admitted. `headers` are keyed by lower-case name. An empty
// `token` (the server holds none) refuses every request.
std::optional<Refusal> authorizeMCPRequest(const QHash<QString, QString>& headers, const QString& token);

bool isLoopbackHost(const QString& host);

}  // namespace MCPRequestGuard
