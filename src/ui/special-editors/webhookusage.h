#pragma once

#include "model/anycodable.h"

#include <QList>
#include <QString>

#include <optional>

// How to call a webhook trigger from outside, without widgets: its address
// and a ready-made request command, from the node's configuration and the
// webhook server's settings. The command is meant to be pasted into a shell,
// so every value in it that an imported flow or the flow builder can set is
// made harmless there: arguments are single-quoted, the path is
// percent-encoded and a method that is no HTTP token becomes POST.
namespace WebhookUsage {

// One network interface as the system lists it.
struct Interface {
    QString name;
    QString ipv4;  // numeric form; empty when it has none
    bool isUp = false;
    bool isLoopback = false;
    bool operator==(const Interface&) const = default;
};
// The system's interfaces in its own order (QNetworkInterface).
QList<Interface> systemInterfaces();

inline const QString loopbackHost = QStringLiteral("127.0.0.1");
inline constexpr int defaultPort = 9274;
inline const QString maskedSecret = QStringLiteral("••••••••");

// The node's keys, with the webhook trigger's own defaults.
QString path(const AnyCodable::Map& config);    // "/webhook"; "/" put in front
QString method(const AnyCodable::Map& config);  // upper-cased; "POST" when absent or not an HTTP token
bool requireAuth(const AnyCodable::Map& config);
QString secret(const AnyCodable::Map& config);
// With authentication on and no secret the server refuses every request.
bool refusesEveryRequest(const AnyCodable::Map& config);

// The local-network address: the first interface that is up, not loopback
// and has an IPv4 address, wired or wireless names (en*, eth*, wl*) first.
std::optional<QString> lanAddress(const QList<Interface>& interfaces);
// The lan address when the binding is "lan" and there is one, else loopback.
QString host(const QString& binding, const QList<Interface>& interfaces);
// 1–65535 as stored, else 9274.
int port(qint64 stored);
// "http://" host ":" port and the percent-encoded path.
QString url(const QString& host, int port, const AnyCodable::Map& config);

// A shell word: the text in single quotes, each ' written as '\''.
QString shellQuoted(const QString& text);
// The request command's lines joined with " \" and a line feed; the secret
// shown as maskedSecret unless `revealSecret`.
QString command(const AnyCodable::Map& config, const QString& url, bool revealSecret);

}  // namespace WebhookUsage
