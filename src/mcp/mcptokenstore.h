#pragma once

#include <QString>

#include <expected>
#include <optional>

// The two credential files through which the shim reaches the server:
// "mcp-token" (the bearer token) and "mcp-port" (the listening port, decimal),
// both owner-only, in the owner-only application data folder. Neither is
// deleted when the server stops.
class MCPTokenStore {
public:
    static constexpr qint64 maxTokenBytes = 256;
    static constexpr qint64 maxPortBytes = 16;

    explicit MCPTokenStore(QString baseDirectory);

    // The application's store: the application data folder.
    static MCPTokenStore application();

    QString baseDirectory() const { return m_base; }
    QString tokenPath() const;
    QString portPath() const;

    // Creates the folder (and missing parents) owner-only; an existing folder
    // keeps its rights.
    [[nodiscard]] std::expected<void, QString> ensureDirectory() const;
    [[nodiscard]] std::expected<void, QString> writeToken(const QString& token) const;
    [[nodiscard]] std::expected<void, QString> writePort(quint16 port) const;
    // The trimmed token; none when missing, unreadable, too long, not UTF-8
    // or blank.
    std::optional<QString> readToken() const;
    // A signed decimal number; none otherwise.
    std::optional<qint64> readPort() const;

private:
    [[nodiscard]] std::expected<void, QString> writeFile(const QString& path, const QByteArray& bytes) const;
    std::optional<QString> readText(const QString& path, qint64 limit) const;

    QString m_base;
};

// A new token: 32 bytes from the system's secure random source as URL-safe
// base64 without padding (43 characters). Fails only when that source fails;
// there is no weaker fallback.
[[nodiscard]] std::expected<QString, QString> generateMCPToken();
