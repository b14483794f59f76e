#pragma once

#include "agent/agenttool.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class HttpClient;

// What the web tools reach the network through: an HTTP client of their own
// (cookies in memory only) and the rule for the addresses a connection may be
// opened to, asked with the numeric address actually connected to on every
// hop. Tests admit their loopback stand-in by its port and fix name lookups.
struct WebToolAccess {
    std::shared_ptr<HttpClient> client;
    std::function<bool(const QString& address, quint16 port)> isPublicAddress = &isPublicInternetAddress;
    QList<QByteArray> resolveOverrides;

    // Neither loopback, private, link-local nor unique-local.
    static bool isPublicInternetAddress(const QString& address, quint16 port);
    // The refusal for a connection to an address that is not public, or none.
    std::optional<QString> connectionRefusal(const QString& address, quint16 port) const;
};

struct HttpError;

// A transport failure as a web tool reports it: a refused address as
// permissionDenied with the guard's text, a stop as the run's cancellation,
// an oversized body as executionFailed, anything else with the transport's
// own description.
[[noreturn]] void throwWebTransportError(const HttpError& error, const QString& urlText);

// A URL as the guard reads it: the scheme (lower-cased, empty when there is
// none), the host as written (absent without an authority).
struct GuardedURL {
    QString text;
    QString scheme;
    std::optional<QString> host;
};

// Reads a web page and returns its text.
class WebFetchTool final : public AgentTool {
public:
    explicit WebFetchTool(WebToolAccess access) : m_access(std::move(access)) { }
    QString name() const override { return QStringLiteral("web_fetch"); }
    QString description() const override;
    JsonValue parameters() const override;
    QString execute(const ToolArguments& arguments, std::stop_token stop) const override;

    // A page body over this size fails the call.
    static constexpr qint64 kMaxBodyBytes = 5 * 1024 * 1024;
    // Redirects followed before the next one is refused.
    static constexpr int kMaxRedirects = 10;

    // The address guard. validate() admits the model's URL text or throws the
    // refusal; isAllowedRedirect() asks the same of a redirect target.
    static GuardedURL validate(const QString& urlString);
    static bool isAllowedRedirect(const QString& url);
    // The host as the guard compares it: lower-cased, one trailing dot gone.
    static QString hostKey(const QString& host);
    static std::optional<QByteArray> ipv4Bytes(const QString& hostKey);
    static bool isBlockedIPv4(const QByteArray& address);
    static std::optional<QByteArray> ipv6Bytes(const QString& hostKey);
    static bool isBlockedIPv6(const QByteArray& address);
    // The scheme and host of a URL text, or none when it is no URL.
    static std::optional<GuardedURL> parseURL(const QString& text);

    // Page text: scripts and styles dropped, block ends as line breaks, tags
    // removed, a fixed set of references decoded, blanks collapsed, trimmed.
    static QString extractText(const QString& html);
    static QString decodeEntities(const QString& text);

private:
    WebToolAccess m_access;
};
