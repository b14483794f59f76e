#include "ui/special-editors/webhookusage.h"

#include "model/nodeconfig.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QUrl>

namespace WebhookUsage {

namespace {

// RFC 9110's token characters.
bool isToken(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool alnum = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!alnum && !QStringView(u"!#$%&'*+-.^_`|~").contains(c))
            return false;
    }
    return true;
}

bool preferredName(const QString& name)
{
    return name.startsWith(u"en") || name.startsWith(u"eth") || name.startsWith(u"wl");
}

}  // namespace

QList<Interface> systemInterfaces()
{
    QList<Interface> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        Interface entry;
        entry.name = interface.name();
        entry.isUp = interface.flags().testFlag(QNetworkInterface::IsUp)
                     && interface.flags().testFlag(QNetworkInterface::IsRunning);
        entry.isLoopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& address : interface.addressEntries()) {
            if (address.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                entry.ipv4 = address.ip().toString();
                break;
            }
        }
        result.append(entry);
    }
    return result;
}

QString path(const AnyCodable::Map& config)
{
    QString text = nodeconfig::text(config, QStringLiteral("path")).value_or(QStringLiteral("/webhook"));
    if (!text.startsWith(u'/'))
        text.prepend(u'/');
    return text;
}

QString method(const AnyCodable::Map& config)
{
    const QString text = nodeconfig::text(config, QStringLiteral("method")).value_or(QStringLiteral("POST")).toUpper();
    return isToken(text) ? text : QStringLiteral("POST");
}

bool requireAuth(const AnyCodable::Map& config)
{
    return nodeconfig::flag(config, QStringLiteral("requireAuth")).value_or(false);
}

QString secret(const AnyCodable::Map& config)
{
    return nodeconfig::text(config, QStringLiteral("secret")).value_or(QString());
}

bool refusesEveryRequest(const AnyCodable::Map& config)
{
    return requireAuth(config) && secret(config).isEmpty();
}

std::optional<QString> lanAddress(const QList<Interface>& interfaces)
{
    std::optional<QString> any;
    for (const Interface& interface : interfaces) {
        if (!interface.isUp || interface.isLoopback || interface.ipv4.isEmpty())
            continue;
        if (preferredName(interface.name))
            return interface.ipv4;
        if (!any)
            any = interface.ipv4;
    }
    return any;
}

QString host(const QString& binding, const QList<Interface>& interfaces)
{
    if (binding == u"lan") {
        if (const auto address = lanAddress(interfaces))
            return *address;
    }
    return loopbackHost;
}

int port(qint64 stored)
{
    return stored >= 1 && stored <= 65535 ? int(stored) : defaultPort;
}

QString url(const QString& host, int port, const AnyCodable::Map& config)
{
    const QString encodedPath = QString::fromUtf8(QUrl::toPercentEncoding(path(config), "/"));
    return QStringLiteral("http://") + host + u':' + QString::number(port) + encodedPath;
}

QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

QString command(const AnyCodable::Map& config, const QString& url, bool revealSecret)
{
    const QString verb = method(config);
    QStringList lines{QStringLiteral("curl -X ") + shellQuoted(verb)};
    const QString key = secret(config);
    if (requireAuth(config) && !key.isEmpty())
        lines << QStringLiteral("  -H ") + shellQuoted(QStringLiteral("Authorization: Bearer ") + (revealSecret ? key : maskedSecret));
    if (verb != u"GET" && verb != u"DELETE") {
        lines << QStringLiteral("  -H ") + shellQuoted(QStringLiteral("Content-Type: application/json"));
        lines << QStringLiteral("  -d ") + shellQuoted(QStringLiteral("{\"message\": \"hello\"}"));
    }
    lines << QStringLiteral("  ") + shellQuoted(url);
    return lines.join(QStringLiteral(" \\\n"));
}

}  // namespace WebhookUsage
