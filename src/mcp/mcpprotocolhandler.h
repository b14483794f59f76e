#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

class MCPToolRunner;

// Turns the body of one authorised POST into the reply text, or into nothing
// for an acknowledged notification. Keeps no state; any thread may call it,
// and a "tools/call" blocks in the runner for as long as the tool takes.
namespace MCPProtocolHandler {

inline const QString protocolVersion = QStringLiteral("2025-03-26");
inline const QString serverName = QStringLiteral("ferrowisps");
inline const QString serverVersion = QStringLiteral("1.0.0");

const QSet<QString>& notificationMethods();

std::optional<QByteArray> dispatchJSONRPC(const QString& body, MCPToolRunner& runner);

}  // namespace MCPProtocolHandler
