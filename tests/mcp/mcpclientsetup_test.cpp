// What the settings hand outside assistants: the texts they paste, the
// desktop assistant's configuration file, and the routine that brings the
// server in line with the agent-access switch.
#include "mcp/mcpaccessroutine.h"
#include "mcp/mcpclientconfig.h"
#include "mcp/mcpserver.h"
#include "mcp/mcptoolrunner.h"
#include "model/jsonwriter.h"
#include "platform/preferences.h"

#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MCPClientSnippets, TextsAreExactAndAPathStaysOnePath)
{
    const QString plain = QStringLiteral("/usr/lib/ferrowisps/ferrowisps-mcp");
    EXPECT_EQ(MCPClientConfig::standardConfigJSON(plain),
              QStringLiteral("{\n  \"mcpServers\": {\n    \"ferrowisps\": {\n      \"command\": "
                             "\"/usr/lib/ferrowisps/ferrowisps-mcp\"\n    }\n  }\n}"));
    EXPECT_EQ(MCPClientConfig::codexConfigTOML(plain),
              QStringLiteral("[mcp_servers.ferrowisps]\ncommand = \"/usr/lib/ferrowisps/ferrowisps-mcp\""));
    EXPECT_EQ(MCPClientConfig::claudeCodeCommand(plain),
              QStringLiteral("claude mcp add --transport stdio ferrowisps -- /usr/lib/ferrowisps/ferrowisps-mcp"));

    // The path as each text carries it.
    const struct {
        QString path;
        QString json;
        QString toml;
        QString shell;
    } cases[] = {
        {"/a b/x", "/a b/x", "/a b/x", "'/a b/x'"},
        {"/a\"q/x", "/a\\\"q/x", "/a\\\"q/x", "'/a\"q/x'"},
        {"C:\\x", "C:\\\\x", "C:\\\\x", "'C:\\x'"},
        {"/a\nb\t\x01", "/a\\nb\\t\\u0001", "/a\\nb\\t\\u0001", "'/a\nb\t\x01'"},
        {"/x;rm -rf ~", "/x;rm -rf ~", "/x;rm -rf ~", "'/x;rm -rf ~'"},
        {"/x/$(id)", "/x/$(id)", "/x/$(id)", "'/x/$(id)'"},
        {"/it's", "/it's", "/it's", "'/it'\\''s'"},
        {"/d\x7f", "/d\x7f", "/d\\u007F", "'/d\x7f'"},
        {"/ok_@%+=:,.-/p", "/ok_@%+=:,.-/p", "/ok_@%+=:,.-/p", "/ok_@%+=:,.-/p"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MCPClientConfig::standardConfigJSON(c.path),
                  QStringLiteral("{\n  \"mcpServers\": {\n    \"ferrowisps\": {\n      \"command\": \"") + c.json
                      + QStringLiteral("\"\n    }\n  }\n}"))
            << c.path.toStdString();
        EXPECT_EQ(MCPClientConfig::codexConfigTOML(c.path),
                  QStringLiteral("[mcp_servers.ferrowisps]\ncommand = \"") + c.toml + QStringLiteral("\""))
            << c.path.toStdString();
        EXPECT_EQ(MCPClientConfig::claudeCodeCommand(c.path),
                  QStringLiteral("claude mcp add --transport stdio ferrowisps -- ") + c.shell)
            << c.path.toStdString();
        // The JSON text reads back as the path.
        const auto parsed = parseJson(MCPClientConfig::standardConfigJSON(c.path).toUtf8());
        ASSERT_TRUE(parsed.has_value()) << c.path.toStdString();
        EXPECT_EQ(parsed->member("mcpServers")->member("ferrowisps")->member("command")->toString(), c.path);
    }
}

class DesktopAssistantConfig : public ::testing::Test {
protected:
    QString path() const { return folder.filePath("Claude/claude_desktop_config.json"); }
    void write(const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray read(const QString& at = {}) const
    {
        QFile file(at.isEmpty() ? path() : at);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    QTemporaryDir folder;
    const QString command = QStringLiteral("/opt/f/ferrowisps-mcp");
};

TEST_F(DesktopAssistantConfig, MergeKeepsTheUsersServersAndLeavesWhatItCannotRead)
{
    const ClaudeDesktopInstaller installer(path());
    write(R"({"mcpServers":{"a":{"command":"x"},"ferrowisps":{"command":"old","args":["y"]}},"theme":"dark"})");
    ASSERT_TRUE(installer.install(command).has_value());
    EXPECT_EQ(read(), QByteArray("{\n"
                                 "  \"mcpServers\" : {\n"
                                 "    \"a\" : {\n"
                                 "      \"command\" : \"x\"\n"
                                 "    },\n"
                                 "    \"ferrowisps\" : {\n"
                                 "      \"command\" : \"\\/opt\\/f\\/ferrowisps-mcp\"\n"
                                 "    }\n"
                                 "  },\n"
                                 "  \"theme\" : \"dark\"\n"
                                 "}"))
        << read().toStdString();

    for (const QByteArray& kept : {QByteArray("[1,2]"), QByteArray("not json {"),
                                   QByteArray(R"({"mcpServers":["a"],"x":1})"), QByteArray(R"({"mcpServers":"s"})")}) {
        write(kept);
        const auto installed = installer.install(command);
        ASSERT_FALSE(installed.has_value()) << kept.toStdString();
        ASSERT_TRUE(installed.error().config.has_value());
        EXPECT_EQ(read(), kept) << "byte for byte";
    }

    write("");
    ASSERT_TRUE(installer.install(command).has_value());
    EXPECT_EQ(writeJson(parseJson(read()).value()).value(),
              R"({"mcpServers":{"ferrowisps":{"command":"/opt/f/ferrowisps-mcp"}}})");
}

TEST_F(DesktopAssistantConfig, WritesThroughALinkAndKeepsTheFilesMode)
{
    const QString real = folder.filePath("dotfiles/claude.json");
    QDir().mkpath(QFileInfo(real).absolutePath());
    {
        QFile file(real);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    const QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(real, mode));
    QDir().mkpath(QFileInfo(path()).absolutePath());
    ASSERT_TRUE(QFile::link(real, path()));

    ASSERT_TRUE(ClaudeDesktopInstaller(path()).install(command).has_value());
    EXPECT_TRUE(QFileInfo(path()).isSymLink()) << "the link stays a link";
    EXPECT_TRUE(read(real).contains("ferrowisps-mcp"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(real) & others, QFileDevice::Permissions()) << "an owner-only file stays owner-only";
    EXPECT_TRUE(QFile::permissions(real) & QFileDevice::WriteOwner);
}

class NoTools final : public MCPToolRunner {
public:
    QList<MCPToolDescriptor> listTools() override { return {}; }
    MCPToolResult callTool(const QString&, const Arguments&) override { return {}; }
};

class AccessRoutineTest : public ::testing::Test {
protected:
    AccessRoutineTest() : preferences(std::make_unique<QSettings>(folder.filePath("p.ini"), QSettings::IniFormat))
    {
        MCPServer::Dependencies deps{
            .clock = clock,
            .scheduler = scheduler,
            .runner = std::make_shared<NoTools>(),
            .agentRunsEnabled = [this] { return preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false); },
            .tokens = MCPTokenStore(folder.filePath("data")),
            .port = 0,
        };
        server = std::make_unique<MCPServer>(std::move(deps));
        routine = std::make_unique<MCPAccessRoutine>(preferences, *server, [this](bool on) { loginItem.append(on); });
    }
    QTemporaryDir folder;
    Preferences preferences;
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    std::unique_ptr<MCPServer> server;
    std::unique_ptr<MCPAccessRoutine> routine;
    QList<bool> loginItem;
};

TEST_F(AccessRoutineTest, RunsAfterTheChangeOncePerValueAndEndsAsTheKeySays)
{
    preferences.setValue(PreferenceKeys::mcpLoginItemEnabled, true);
    routine->setAccess(true);
    EXPECT_TRUE(routine->isPending());
    EXPECT_FALSE(server->isListening()) << "nothing happens inside the change";
    QCoreApplication::processEvents();
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(loginItem, QList<bool>{true});
    const quint16 port = server->boundPort();

    // Flips made before the routine runs collapse into the last one; a
    // listening server is left as it is.
    routine->setAccess(false);
    routine->setAccess(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(server->boundPort(), port);
    EXPECT_EQ(loginItem, QList<bool>{true});

    routine->setAccess(false);
    routine->setAccess(true);
    routine->setAccess(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(loginItem, (QList<bool>{true, false}));

    // Off again changes nothing more.
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(loginItem.size(), 2);
}

}  // namespace
