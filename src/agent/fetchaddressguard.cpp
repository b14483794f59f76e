#include "agent/webfetchtool.h"

#include <QHostAddress>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

bool isSchemeCharacter(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (first)
        return letter;
    return letter || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

// Characters no URI may hold (RFC 3986): blanks, controls and the delimiters
// that are never allowed. Text outside ASCII is let through; it is encoded
// on the wire.
bool isForbiddenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x20 || u == 0x7f || u == '"' || u == '<' || u == '>' || u == '\\' || u == '^' || u == '`'
        || u == '{' || u == '|' || u == '}';
}

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool isLoopbackAlias(const QString& key)
{
    static const QString reserved = QStringLiteral("localhost");
    // Every name under the reserved name is loopback by definition as well.
    return key == reserved || key == QLatin1String("ip6-localhost") || key == QLatin1String("ip6-loopback")
        || key.endsWith(QLatin1Char('.') + reserved);
}

enum class Verdict { admitted, noHost, scheme, loopbackAlias, blockedIPv4, blockedIPv6 };

Verdict judge(const GuardedURL& url)
{
    if (url.scheme != QLatin1String("http") && url.scheme != QLatin1String("https"))
        return Verdict::scheme;
    if (!url.host || url.host->isEmpty())
        return Verdict::noHost;
    const QString key = WebFetchTool::hostKey(*url.host);
    if (isLoopbackAlias(key))
        return Verdict::loopbackAlias;
    if (const auto v4 = WebFetchTool::ipv4Bytes(key))
        return WebFetchTool::isBlockedIPv4(*v4) ? Verdict::blockedIPv4 : Verdict::admitted;
    if (const auto v6 = WebFetchTool::ipv6Bytes(key))
        return WebFetchTool::isBlockedIPv6(*v6) ? Verdict::blockedIPv6 : Verdict::admitted;
    return Verdict::admitted;
}

} // namespace

std::optional<GuardedURL> WebFetchTool::parseURL(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isForbiddenCharacter(text[i]))
            return std::nullopt;
        if (text[i] == QLatin1Char('%') && !(i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])))
            return std::nullopt;
    }
    GuardedURL url;
    url.text = text;
    QStringView rest(text);
    qsizetype colon = 0;
    while (colon < text.size() && isSchemeCharacter(text[colon], colon == 0))
        ++colon;
    if (colon > 0 && colon < text.size() && text[colon] == QLatin1Char(':')) {
        url.scheme = text.left(colon).toLower();
        rest = rest.mid(colon + 1);
    }
    if (!rest.startsWith(u"//"))
        return url;
    rest = rest.mid(2);
    qsizetype end = 0;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    QStringView authority = rest.left(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    QStringView host = authority;
    QStringView port;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = authority.left(close + 1);
        const QStringView after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            port = after.mid(1);
        }
    } else if (const qsizetype portColon = authority.lastIndexOf(u':'); portColon >= 0) {
        host = authority.left(portColon);
        port = authority.mid(portColon + 1);
    }
    for (const QChar c : port)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    if (!authority.startsWith(u'[') && (host.contains(u'[') || host.contains(u']')))
        return std::nullopt;
    url.host = host.toString();
    return url;
}

QString WebFetchTool::hostKey(const QString& host)
{
    // Escaped octets name the same host to the resolver, so they are read.
    QString key = host.contains(QLatin1Char('%')) ? QUrl::fromPercentEncoding(host.toUtf8()) : host;
    key = key.toLower();
    if (key.endsWith(QLatin1Char('.')))
        key.chop(1);
    return key;
}

std::optional<QByteArray> WebFetchTool::ipv4Bytes(const QString& hostKey)
{
    in_addr address {};
    if (hostKey.isEmpty() || ::inet_aton(hostKey.toUtf8().constData(), &address) == 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(&address.s_addr), 4);
}

bool WebFetchTool::isBlockedIPv4(const QByteArray& address)
{
    if (address.size() != 4)
        return false;
    const auto b0 = quint8(address[0]);
    const auto b1 = quint8(address[1]);
    return b0 == 0 || b0 == 10 || b0 == 127 || (b0 == 169 && b1 == 254) || (b0 == 172 && (b1 & 0xF0) == 16)
        || (b0 == 192 && b1 == 168);
}

std::optional<QByteArray> WebFetchTool::ipv6Bytes(const QString& hostKey)
{
    QString text = hostKey;
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    in6_addr address {};
    if (::inet_pton(AF_INET6, text.toUtf8().constData(), &address) != 1)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(address.s6_addr), 16);
}

bool WebFetchTool::isBlockedIPv6(const QByteArray& address)
{
    if (address.size() != 16)
        return false;
    const auto b = [&address](int i) { return quint8(address[i]); };
    if (b(0) == 0xFC || b(0) == 0xFD)
        return true;
    if (b(0) == 0xFE)
        return (b(1) & 0xC0) == 0x80;
    if (b(0) != 0)
        return false;
    const auto zeroFrom = [&](int first, int last) {
        for (int i = first; i <= last; ++i)
            if (b(i) != 0)
                return false;
        return true;
    };
    if (zeroFrom(1, 9) && b(10) == 0xFF && b(11) == 0xFF)
        return isBlockedIPv4(address.mid(12, 4));
    if (zeroFrom(1, 14) && b(15) == 1)
        return true;
    return zeroFrom(1, 15);
}

GuardedURL WebFetchTool::validate(const QString& urlString)
{
    const std::optional<GuardedURL> url = parseURL(urlString);
    if (!url)
        throw AgentToolError::invalidArguments(QStringLiteral("Invalid URL: ") + urlString);
    const QString host = url->host.value_or(QString());
    switch (judge(*url)) {
    case Verdict::admitted:
        return *url;
    case Verdict::scheme:
        throw AgentToolError::permissionDenied(QStringLiteral("Scheme `") + url->scheme
                                               + QStringLiteral("` is not allowed; only http/https can be fetched."));
    case Verdict::noHost:
        throw AgentToolError::invalidArguments(QStringLiteral("URL has no host: ") + urlString);
    case Verdict::loopbackAlias:
        throw AgentToolError::permissionDenied(QStringLiteral("Host `") + host
                                               + QStringLiteral("` is a loopback alias and cannot be fetched."));
    case Verdict::blockedIPv4:
        throw AgentToolError::permissionDenied(QStringLiteral("IP `") + host
                                               + QStringLiteral("` is in a blocked range (loopback / private / link-local)."));
    case Verdict::blockedIPv6:
        throw AgentToolError::permissionDenied(QStringLiteral("IPv6 `") + host
                                               + QStringLiteral("` is in a blocked range (loopback / link-local / ULA)."));
    }
    return *url;
}

bool WebFetchTool::isAllowedRedirect(const QString& url)
{
    const std::optional<GuardedURL> parsed = parseURL(url);
    return parsed && judge(*parsed) == Verdict::admitted;
}

bool WebToolAccess::isPublicInternetAddress(const QString& address, quint16)
{
    if (const auto v6 = WebFetchTool::ipv6Bytes(address))
        return !WebFetchTool::isBlockedIPv6(*v6);
    if (const auto v4 = WebFetchTool::ipv4Bytes(address))
        return !WebFetchTool::isBlockedIPv4(*v4);
    return false;
}

std::optional<QString> WebToolAccess::connectionRefusal(const QString& address, quint16 port) const
{
    if (isPublicAddress && isPublicAddress(address, port))
        return std::nullopt;
    if (address.contains(QLatin1Char(':')))
        return QStringLiteral("IPv6 `") + address + QStringLiteral("` is in a blocked range (loopback / link-local / ULA).");
    return QStringLiteral("IP `") + address + QStringLiteral("` is in a blocked range (loopback / private / link-local).");
}
