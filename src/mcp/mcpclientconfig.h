#pragma once

#include <QString>

#include <expected>
#include <optional>

// Adds the application's entry under "mcpServers" to an assistant's JSON
// configuration text, keeping everything else the user has there.
namespace MCPClientConfig {

inline const QString serverKey = QStringLiteral("ferrowisps");

enum class ConfigErrorKind {
    malformedExistingConfig,  // valid JSON whose top level (or "mcpServers") is not an object
    unreadableJSON,           // not JSON at all
    unwritable,               // the merged document cannot be written
};

struct ConfigError {
    ConfigErrorKind kind;
    QString detail;  // the reader's message, when there is one
    bool operator==(const ConfigError&) const = default;
};

// The new file content: `existing` (none or blank for no file) with
// "mcpServers"."ferrowisps" set to {"command": command}. Pretty-printed with
// keys sorted at every level and "/" escaped. An "mcpServers" that is neither
// an object nor null is malformed.
[[nodiscard]] std::expected<QString, ConfigError> merge(const std::optional<QString>& existing, const QString& command);

// The texts the settings copy for outside assistants to paste. Each is exact
// for an ordinary path; a path holding characters with a meaning of their own
// in the target language is escaped (or quoted) so that it stays one path.
// The standard "mcpServers" JSON (seven lines, no final line feed): the path
// with "\", """ and control characters escaped, "/" as it is.
QString standardConfigJSON(const QString& shimPath);
// Codex's TOML table: the path as a TOML basic string.
QString codexConfigTOML(const QString& shimPath);
// The shell command that adds the server to Claude Code: the path as it is
// when it holds only [A-Za-z0-9_@%+=:,./-], else single-quoted.
QString claudeCodeCommand(const QString& shimPath);

}  // namespace MCPClientConfig

// Connects the desktop assistant to the shim by writing the server entry into
// its configuration file ($XDG_CONFIG_HOME/Claude/claude_desktop_config.json).
class ClaudeDesktopInstaller {
public:
    struct InstallError {
        QString message;  // says what failed and where
        std::optional<MCPClientConfig::ConfigError> config;
    };

    explicit ClaudeDesktopInstaller(QString configPath);

    // $XDG_CONFIG_HOME (default ~/.config) + "/Claude/claude_desktop_config.json".
    static QString defaultConfigPath();
    // The shim beside the running executable.
    static QString defaultShimPath();
    // Whether the assistant's configuration folder exists.
    static bool isClaudeDesktopPresent();

    QString configPath() const { return m_configPath; }

    // Reads, merges and atomically replaces the file. A missing file counts
    // as empty; any other read failure, or content that cannot be merged,
    // leaves the file untouched and is reported.
    [[nodiscard]] std::expected<void, InstallError> install(const QString& command) const;

private:
    QString m_configPath;
};
