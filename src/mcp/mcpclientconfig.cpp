#include "mcp/mcpclientconfig.h"

#include "model/jsonwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace MCPClientConfig {

std::expected<QString, ConfigError> merge(const std::optional<QString>& existing, const QString& command)
{
    JsonValue top{JsonValue::Object{}};
    if (existing && !existing->trimmed().isEmpty()) {
        auto parsed = parseJson(existing->toUtf8());
        if (!parsed)
            return std::unexpected(ConfigError{ConfigErrorKind::unreadableJSON, parsed.error()});
        if (!parsed->isObject())
            return std::unexpected(ConfigError{ConfigErrorKind::malformedExistingConfig, QString()});
        top = std::move(*parsed);
    }
    JsonValue::Object servers;
    if (const JsonValue* given = top.member(QStringLiteral("mcpServers")); given && given->isObject())
        servers = given->toObject();
    const JsonValue entry = JsonValue::Object{{QStringLiteral("command"), command}};
    auto own = std::find_if(servers.begin(), servers.end(), [](const auto& member) { return member.first == serverKey; });
    if (own != servers.end())
        own->second = entry;
    else
        servers.emplace_back(serverKey, entry);

    JsonValue::Object& members = top.object();
    auto slot = std::find_if(members.begin(), members.end(),
                             [](const auto& member) { return member.first == u"mcpServers"; });
    if (slot != members.end())
        slot->second = JsonValue(std::move(servers));
    else
        members.emplace_back(QStringLiteral("mcpServers"), JsonValue(std::move(servers)));

    auto written = writeJson(top, {.layout = JsonLayout::Pretty, .sortKeys = true, .escapeSlashes = true});
    if (!written)
        return std::unexpected(ConfigError{ConfigErrorKind::unwritable, jsonWriteErrorText(written.error())});
    return QString::fromUtf8(*written);
}

}  // namespace MCPClientConfig

ClaudeDesktopInstaller::ClaudeDesktopInstaller(QString configPath) : m_configPath(std::move(configPath)) { }

namespace {

QString configHome()
{
    const QString configured = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.config");
}

}  // namespace

QString ClaudeDesktopInstaller::defaultConfigPath()
{
    return configHome() + QStringLiteral("/Claude/claude_desktop_config.json");
}

QString ClaudeDesktopInstaller::defaultShimPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ferrowisps-mcp");
}

bool ClaudeDesktopInstaller::isClaudeDesktopPresent()
{
    return QFileInfo::exists(configHome() + QStringLiteral("/Claude"));
}

std::expected<void, ClaudeDesktopInstaller::InstallError> ClaudeDesktopInstaller::install(const QString& command) const
{
    std::optional<QString> existing;
    QFile file(m_configPath);
    if (file.exists()) {
        // Only a missing file is empty: a file we cannot read may hold the
        // user's other servers, and replacing it would lose them.
        if (!file.open(QIODevice::ReadOnly))
            return std::unexpected(InstallError{QStringLiteral("Cannot read ") + m_configPath + QStringLiteral(": ")
                                                    + file.errorString(),
                                                std::nullopt});
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return std::unexpected(InstallError{QStringLiteral("Cannot read ") + m_configPath + QStringLiteral(": ")
                                                    + file.errorString(),
                                                std::nullopt});
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        existing = decoder.decode(bytes);
        if (decoder.hasError())
            return std::unexpected(InstallError{m_configPath + QStringLiteral(" is not UTF-8 text"), std::nullopt});
        file.close();
    }
    auto merged = MCPClientConfig::merge(existing, command);
    if (!merged) {
        const QString why = merged.error().kind == MCPClientConfig::ConfigErrorKind::malformedExistingConfig
                                ? QStringLiteral(" does not hold a JSON object")
                                : QStringLiteral(" is not valid JSON: ") + merged.error().detail;
        return std::unexpected(InstallError{m_configPath + why, merged.error()});
    }
    const QString folder = QFileInfo(m_configPath).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(InstallError{QStringLiteral("Cannot create ") + folder, std::nullopt});
    QSaveFile out(m_configPath);
    if (!out.open(QIODevice::WriteOnly))
        return std::unexpected(InstallError{QStringLiteral("Cannot write ") + m_configPath + QStringLiteral(": ")
                                                + out.errorString(),
                                            std::nullopt});
    out.write(merged->toUtf8());
    if (!out.commit())
        return std::unexpected(InstallError{QStringLiteral("Cannot write ") + m_configPath + QStringLiteral(": ")
                                                + out.errorString(),
                                            std::nullopt});
    return {};
}
