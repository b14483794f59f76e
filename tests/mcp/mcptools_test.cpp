#include "mcpserverfixture.h"

#include "mcp/mcpclientconfig.h"
#include "mcp/mcpreadtools.h"
#include "model/uuidtext.h"

#include <QFile>

namespace {

class MCPToolsTest : public MCPServerFixture {
protected:
    void SetUp() override
    {
        preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
        startServer();
    }

    QStringList listedNames()
    {
        QStringList names;
        const JsonValue tools = call(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
        for (const JsonValue& tool : tools.member(QStringLiteral("tools"))->toArray())
            names << tool.member(QStringLiteral("name"))->toString();
        return names;
    }

    static QString member(const JsonValue& object, const char* key)
    {
        const JsonValue* value = object.member(QString::fromUtf8(key));
        return value ? (value->isString() ? value->toString() : QString::fromUtf8(writeJson(*value).value())) : QString();
    }
};

}  // namespace

TEST_F(MCPToolsTest, ListsOneToolPerEnabledExposedFlow)
{
    inputFlow(QStringLiteral("Backup"));
    inputFlow(QStringLiteral("Backup"));
    inputFlow(QStringLiteral("List Runs"));
    inputFlow(QStringLiteral("Hidden"), false);
    inputFlow(QStringLiteral("Switched off"), true, false);
    const QStringList names = listedNames();
    EXPECT_EQ(names.mid(0, 5), (QStringList{"list_workflows", "describe_workflow", "run_workflow", "get_run", "list_runs"}));
    QStringList flowTools = names.mid(5);
    flowTools.sort();
    EXPECT_EQ(flowTools, (QStringList{"backup", "backup_2", "list_runs_2"}));

    const JsonValue tools = call(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    const JsonValue& last = tools.member(QStringLiteral("tools"))->toArray().back();
    EXPECT_TRUE(member(last, "description").startsWith(QStringLiteral("Run the \"")));
    EXPECT_TRUE(member(last, "inputSchema").contains(QStringLiteral("\"text\""))) << member(last, "inputSchema").toStdString();

    // "list_runs" still reaches the read tool; the off flow's name is unknown.
    EXPECT_FALSE(callTool(QStringLiteral("list_runs"), JsonValue::Object{{"workflow_id", uuidText(QUuid::createUuid())}})
                     .isError);
    const auto unknown = callTool(QStringLiteral("switched_off"));
    EXPECT_TRUE(unknown.isError);
    EXPECT_EQ(member(unknown.document, "error"), QStringLiteral("unknown_tool"));
}

TEST_F(MCPToolsTest, RunsAnExposedFlowAndReadsItsRecord)
{
    auto flow = inputFlow(QStringLiteral("Echo"));
    const QUuid logNode = nodeOfType(*flow, QStringLiteral("utility.log"));

    // Through its own tool: the arguments are the trigger's inputs.
    const auto answer = callTool(QStringLiteral("echo"), JsonValue::Object{{"text", "hello/there"}, {"extra", 1}});
    ASSERT_FALSE(answer.isError) << answer.text.toStdString();
    EXPECT_EQ(member(answer.document, "status"), QStringLiteral("completed"));
    EXPECT_EQ(member(answer.document, "output_source"), QStringLiteral("explicit:Log"));
    EXPECT_TRUE(answer.text.contains(QStringLiteral("hello/there"))) << "slashes unescaped in run results";
    const QString runID = member(answer.document, "run_id");
    EXPECT_EQ(runID, runID.toUpper());

    // Through run_workflow with a payload object.
    const auto byID = callTool(QStringLiteral("run_workflow"),
                               JsonValue::Object{{"workflow_id", uuidText(flow->id()).toLower()},
                                                 {"payload", JsonValue::Object{{"text", "second"}}}});
    ASSERT_FALSE(byID.isError) << byID.text.toStdString();
    EXPECT_TRUE(member(byID.document, "output").contains(QStringLiteral("second")));

    const auto run = callTool(QStringLiteral("get_run"), JsonValue::Object{{"run_id", runID.toLower()}});
    ASSERT_FALSE(run.isError) << run.text.toStdString();
    EXPECT_EQ(member(run.document, "id"), runID);
    EXPECT_EQ(member(run.document, "status"), QStringLiteral("completed"));
    const auto& nodes = run.document.member(QStringLiteral("nodes"))->toArray();
    ASSERT_FALSE(nodes.empty());
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [&](const JsonValue& node) {
        return member(node, "nodeID") == uuidText(logNode) && member(node, "status") == u"success"
               && member(node, "output").contains(QStringLiteral("hello/there"));
    }));

    const auto runs = callTool(QStringLiteral("list_runs"),
                               JsonValue::Object{{"workflow_id", uuidText(flow->id())}, {"limit", 1.9}});
    ASSERT_EQ(runs.document.member(QStringLiteral("runs"))->toArray().size(), 1u);
    EXPECT_EQ(member(runs.document.member(QStringLiteral("runs"))->toArray().front(), "status"),
              QStringLiteral("completed"));

    const auto library = callTool(QStringLiteral("list_workflows"));
    const auto& summaries = library.document.member(QStringLiteral("workflows"))->toArray();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(member(summaries.front(), "lastStatus"), QStringLiteral("completed"));
    EXPECT_EQ(member(summaries.front(), "agentRunnable"), QStringLiteral("true"));
    EXPECT_EQ(member(summaries.front(), "triggerTypes"), QStringLiteral(R"(["trigger.input"])"));
}

TEST_F(MCPToolsTest, ReportsRefusalsAsToolErrors)
{
    auto hidden = inputFlow(QStringLiteral("Hidden"), false);
    struct Case {
        const char* tool;
        JsonValue arguments;
        const char* code;
        QString message;
    };
    const QUuid missing = QUuid::createUuid();
    const Case cases[] = {
        {"run_workflow", JsonValue::Object{{"workflow_id", 5}}, "invalid_params", "workflow_id must be a valid UUID."},
        {"run_workflow", JsonValue::Object{{"workflow_id", "nope"}}, "invalid_params", "workflow_id must be a valid UUID."},
        {"run_workflow", JsonValue::Object{{"workflow_id", uuidText(missing)}}, "not_found",
         "No workflow with id " + uuidText(missing) + "."},
        {"run_workflow", JsonValue::Object{{"workflow_id", uuidText(hidden->id())}}, "agent_blocked",
         "Workflow 'Hidden' is not exposed to AI agents. Turn on \"Expose to AI agents\" for this workflow to let an "
         "agent run it."},
        {"describe_workflow", JsonValue::Object{}, "invalid_params", "workflow_id must be a valid UUID."},
        {"describe_workflow", JsonValue::Object{{"workflow_id", uuidText(missing)}}, "not_found",
         "No workflow with id " + uuidText(missing) + "."},
        {"get_run", JsonValue::Object{{"run_id", "x"}}, "invalid_params", "run_id must be a valid UUID."},
        {"get_run", JsonValue::Object{{"run_id", uuidText(missing)}}, "not_found",
         "No run with id " + uuidText(missing) + "."},
        {"list_runs", JsonValue::Object{}, "invalid_params", "workflow_id must be a valid UUID."},
    };
    for (const Case& c : cases) {
        const auto answer = callTool(QString::fromUtf8(c.tool), c.arguments);
        EXPECT_TRUE(answer.isError) << c.tool;
        EXPECT_EQ(member(answer.document, "error"), QString::fromUtf8(c.code)) << c.tool;
        EXPECT_EQ(member(answer.document, "message"), c.message) << c.tool;
    }

    // With agent access off every run request is blocked, whatever the flow.
    auto flow = inputFlow(QStringLiteral("Echo"));
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    const auto blocked = callTool(QStringLiteral("echo"));
    EXPECT_TRUE(blocked.isError);
    EXPECT_EQ(member(blocked.document, "message"),
              QStringLiteral("AI Agents is turned off. Enable it in Settings to allow agent runs."));
}

TEST_F(MCPToolsTest, ALongRunAnswersRunningAndASecondRequestConflicts)
{
    auto flow = inputFlow(QStringLiteral("Slow"));
    blockRuns = true;
    // The first call waits on a request thread; the event loop goes on.
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(processEventsUntil([&] { return first.state() == QAbstractSocket::ConnectedState; }));
    first.write(request(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})", goodHeaders()));
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));

    // Other requests are served meanwhile.
    EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").status, 200);
    const auto conflict = callTool(QStringLiteral("slow"));
    EXPECT_FALSE(conflict.isError);
    EXPECT_EQ(member(conflict.document, "status"), QStringLiteral("already_running"));
    EXPECT_TRUE(member(conflict.document, "hint").contains(QStringLiteral("do not start another run")));

    scheduler.advance(60);
    QByteArray raw;
    ASSERT_TRUE(processEventsUntil([&] {
        raw += first.readAll();
        return first.state() == QAbstractSocket::UnconnectedState;
    }));
    const JsonValue reply = parseJson(raw.mid(raw.indexOf("\r\n\r\n") + 4)).value();
    const JsonValue document
        = parseJson(reply.member("result")->member("content")->toArray().front().member("text")->toString().toUtf8())
              .value();
    EXPECT_EQ(member(document, "status"), QStringLiteral("running"));
    EXPECT_EQ(member(document, "hint"),
              QStringLiteral("Still running. Call get_run with run_id to fetch the result when it finishes."));
    const QString runID = member(document, "run_id");
    EXPECT_EQ(member(callTool(QStringLiteral("get_run"), JsonValue::Object{{"run_id", runID}}).document, "status"),
              QStringLiteral("running"));
    gate.open();
    ASSERT_TRUE(processEventsUntil([&] { return coordinator->agentRunsInFlight().isEmpty(); }));
    EXPECT_EQ(member(callTool(QStringLiteral("get_run"), JsonValue::Object{{"run_id", runID}}).document, "status"),
              QStringLiteral("completed"));
}

TEST_F(MCPToolsTest, DescribesAFlowWithItsInputs)
{
    auto flow = inputFlow(QStringLiteral("Echo"));
    flow->node(nodeOfType(*flow, QStringLiteral("utility.log")))
        ->setConfigValue(QStringLiteral("note"), AnyCodable(QString(20'000, u'a')));
    ASSERT_TRUE(store.save(*flow).has_value());
    const auto answer = callTool(QStringLiteral("describe_workflow"), JsonValue::Object{{"workflow_id", uuidText(flow->id())}});
    ASSERT_FALSE(answer.isError) << answer.text.toStdString();
    const auto& nodes = answer.document.member(QStringLiteral("nodes"))->toArray();
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(member(nodes[0], "typeID"), QStringLiteral("trigger.input")) << "nodes in execution order";
    const QString note = nodes[1].member("config")->member("note")->toString();
    EXPECT_EQ(note, QString(16'384, u'a') + QStringLiteral("\u2026[truncated 20000 bytes]"));
    const JsonValue* keys = answer.document.member("runPayload")->member("keys");
    EXPECT_EQ(member(keys->toArray().front(), "key"), QStringLiteral("text"));
}

TEST(MCPReadToolsCaps, CutsLargeValuesWithTheirSize)
{
    JsonValue::Array big;
    for (int i = 0; i < 3000; ++i)
        big.push_back(QStringLiteral("123456789"));
    const JsonValue value(big);
    const qint64 size = writeJson(value).value().size();
    EXPECT_EQ(MCPReadTools::cappedValue(value), JsonValue(MCPReadTools::truncationMarker(size)));
    EXPECT_EQ(MCPReadTools::cappedValue(JsonValue(7)), JsonValue(7));
    // A cut through a multi-byte character leaves a replacement character.
    const QString text = QString(16'383, u'a') + QStringLiteral("\u00e9");
    EXPECT_EQ(MCPReadTools::cappedString(text), QString(16'383, u'a') + QChar(0xFFFD)
                                                    + MCPReadTools::truncationMarker(16'385));
}

TEST(MCPClientConfig, MergesItsEntryKeepingEverythingElse)
{
    const QString command = QStringLiteral("/opt/ferrowisps/ferrowisps-mcp");
    const QString fresh = MCPClientConfig::merge(std::nullopt, command).value();
    EXPECT_EQ(fresh, MCPClientConfig::merge(QStringLiteral("  \n"), command).value());
    EXPECT_TRUE(fresh.contains(QStringLiteral("\\/opt\\/ferrowisps\\/ferrowisps-mcp")));
    const JsonValue parsed = parseJson(fresh.toUtf8()).value();
    EXPECT_EQ(writeJson(parsed).value(), R"({"mcpServers":{"ferrowisps":{"command":"/opt/ferrowisps/ferrowisps-mcp"}}})");

    const QString existing = QStringLiteral(
        R"({"theme":"dark","mcpServers":{"other":{"command":"x","args":["-v"]},"ferrowisps":{"command":"old","env":{}}}})");
    const QString merged = MCPClientConfig::merge(existing, command).value();
    EXPECT_EQ(writeJson(parseJson(merged.toUtf8()).value()).value(),
              R"({"mcpServers":{"ferrowisps":{"command":"/opt/ferrowisps/ferrowisps-mcp"},)"
              R"("other":{"args":["-v"],"command":"x"}},"theme":"dark"})");
    EXPECT_LT(merged.indexOf(QStringLiteral("mcpServers")), merged.indexOf(QStringLiteral("theme")));
    EXPECT_EQ(MCPClientConfig::merge(merged, command).value(), merged) << "merging twice changes nothing";

    EXPECT_EQ(MCPClientConfig::merge(QStringLiteral("[]"), command).error().kind,
              MCPClientConfig::ConfigErrorKind::malformedExistingConfig);
    EXPECT_EQ(MCPClientConfig::merge(QStringLiteral("\"text\""), command).error().kind,
              MCPClientConfig::ConfigErrorKind::malformedExistingConfig);
    EXPECT_EQ(MCPClientConfig::merge(QStringLiteral(R"({"a":1,})"), command).error().kind,
              MCPClientConfig::ConfigErrorKind::unreadableJSON);
    // An "mcpServers" of another shape is the user's and is not replaced; null
    // counts as none.
    EXPECT_EQ(MCPClientConfig::merge(QStringLiteral(R"({"mcpServers":3})"), command).error().kind,
              MCPClientConfig::ConfigErrorKind::malformedExistingConfig);
    EXPECT_EQ(parseJson(MCPClientConfig::merge(QStringLiteral(R"({"mcpServers":null})"), command).value().toUtf8())
                  ->member("mcpServers")->toObject().size(),
              1u);
}

TEST(ClaudeDesktopInstaller, WritesTheFileAndNeverReplacesOneItCannotRead)
{
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("Claude/claude_desktop_config.json"));
    const ClaudeDesktopInstaller installer(path);
    ASSERT_TRUE(installer.install(QStringLiteral("/x/ferrowisps-mcp")).has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    EXPECT_TRUE(first.contains("ferrowisps"));
    ASSERT_TRUE(installer.install(QStringLiteral("/x/ferrowisps-mcp")).has_value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    file.close();

    auto untouched = [&](const QByteArray& content) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        EXPECT_FALSE(installer.install(QStringLiteral("/x/ferrowisps-mcp")).has_value()) << content.toStdString();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), content);
        file.close();
    };
    untouched("[1,2]");
    untouched("{\"mcpServers\":");
    untouched("{\"other\":\"\xff\xfe\"}");  // not UTF-8: may be the user's, so kept

    // A path that cannot be read as a file (here a folder) is reported, not
    // taken for an empty configuration.
    const QString folderPath = home.filePath(QStringLiteral("blocked.json"));
    ASSERT_TRUE(QDir().mkpath(folderPath + QStringLiteral("/inside")));
    const auto refused = ClaudeDesktopInstaller(folderPath).install(QStringLiteral("/x/ferrowisps-mcp"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(QFileInfo::exists(folderPath + QStringLiteral("/inside")));

    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_TRUE(ClaudeDesktopInstaller::isClaudeDesktopPresent());
    EXPECT_EQ(ClaudeDesktopInstaller::defaultConfigPath(), path);
    QTemporaryDir empty;
    qputenv("XDG_CONFIG_HOME", empty.path().toUtf8());
    EXPECT_FALSE(ClaudeDesktopInstaller::isClaudeDesktopPresent());
    qunsetenv("XDG_CONFIG_HOME");
}
