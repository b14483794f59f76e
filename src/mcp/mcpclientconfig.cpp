#include "mcp/mcpclientconfig.h"

#include "model/jsonwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>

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
    else if (given && !given->isNull())
        // Anything else there is the user's, in a shape we do not know:
        // replacing it would lose it.
        return std::unexpected(ConfigError{ConfigErrorKind::malformedExistingConfig, QString()});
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

namespace {

QString hex4(char16_t unit)
{
    return QStringLiteral("\\u%1").arg(uint(unit), 4, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("\\U"), QStringLiteral("\\u"));
}

// Escapes for a double-quoted string of JSON (tomlStyle false) or a TOML basic
// string (true): the two agree except that TOML escapes DEL too.
QString escapedQuoted(const QString& text, bool tomlStyle)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\b': out += QStringLiteral("\\b"); break;
        case u'\f': out += QStringLiteral("\\f"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (unit < 0x20 || (tomlStyle && unit == 0x7f))
                out += hex4(unit);
            else
                out += c;
        }
    }
    return out;
}

}  // namespace

QString standardConfigJSON(const QString& shimPath)
{
    return QStringLiteral("{\n  \"mcpServers\": {\n    \"") + serverKey + QStringLiteral("\": {\n      \"command\": \"")
           + escapedQuoted(shimPath, false) + QStringLiteral("\"\n    }\n  }\n}");
}

QString codexConfigTOML(const QString& shimPath)
{
    return QStringLiteral("[mcp_servers.") + serverKey + QStringLiteral("]\ncommand = \"") + escapedQuoted(shimPath, true)
           + QStringLiteral("\"");
}

QString claudeCodeCommand(const QString& shimPath)
{
    static const QString plain = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_@%+=:,./-");
    const bool safe = !shimPath.isEmpty()
                      && std::all_of(shimPath.cbegin(), shimPath.cend(), [](QChar c) { return plain.contains(c); });
    QString argument = shimPath;
    if (!safe)
        argument = QLatin1Char('\'') + QString(shimPath).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                   + QLatin1Char('\'');
    return QStringLiteral("claude mcp add --transport stdio ") + serverKey + QStringLiteral(" -- ") + argument;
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
    // A configuration kept behind a link (a dotfiles checkout) is written
    // where the link points, so the link stays; the file keeps its mode.
    QString target = m_configPath;
    const QFileInfo linkInfo(m_configPath);
    if (linkInfo.isSymLink())
        target = linkInfo.canonicalFilePath().isEmpty() ? linkInfo.symLinkTarget() : linkInfo.canonicalFilePath();
    std::optional<QFileDevice::Permissions> mode;
    if (QFileInfo::exists(target))
        mode = QFile::permissions(target);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        return std::unexpected(InstallError{QStringLiteral("Cannot create ") + folder, std::nullopt});
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return std::unexpected(InstallError{QStringLiteral("Cannot write ") + m_configPath + QStringLiteral(": ")
                                                + out.errorString(),
                                            std::nullopt});
    if (mode)
        out.setPermissions(*mode);
    out.write(merged->toUtf8());
    if (!out.commit())
        return std::unexpected(InstallError{QStringLiteral("Cannot write ") + m_configPath + QStringLiteral(": ")
                                                + out.errorString(),
                                            std::nullopt});
    return {};
}
