#pragma once

#include "triggers/coordinatorfixture.h"

#include "mcp/mcpconcretetoolrunner.h"
#include "mcp/mcpserver.h"
#include "mcp/mcptokenstore.h"
#include "model/jsonwriter.h"
#include "platform/appdatadirectory.h"

#include <QDir>

// A real server on a free loopback port over the fixture's database,
// coordinator and manual clock; its credential files live in a folder of the
// test's own.
class MCPServerFixture : public CoordinatorFixture {
protected:
    MCPServerFixture()
    {
        runner = std::make_shared<MCPConcreteToolRunner>(
            mcpWorkflows, executions, scope.registry(),
            MCPConcreteToolRunner::coordinatorRun(*coordinator));
        MCPServer::Dependencies deps{
            .clock = clock,
            .scheduler = readScheduler,
            .runner = runner,
            .agentRunsEnabled = [this] { return coordinator->agentRunsEnabled(); },
            .tokens = MCPTokenStore(credentialFolder()),
            .port = 0,
        };
        server = std::make_unique<MCPServer>(std::move(deps));
    }

    ~MCPServerFixture() override { server.reset(); }

    // Named as the application and the shim name it, below a base folder
    // that tests hand the shim as XDG_DATA_HOME.
    QString credentialFolder() const { return dataFolder.filePath(appDataFolderName()); }
    MCPTokenStore tokens() const { return MCPTokenStore(credentialFolder()); }

    void startServer()
    {
        auto started = server->start(0);
        ASSERT_TRUE(started.has_value()) << started.error().toStdString();
        token = *started;
        port = server->boundPort();
        ASSERT_NE(port, 0);
    }

    QByteArray request(const QByteArray& body, const QByteArray& headers = {}, const QByteArray& method = "POST",
                       const QByteArray& path = "/mcp") const
    {
        return method + ' ' + path + " HTTP/1.1\r\n" + headers + "Content-Length: " + QByteArray::number(body.size())
               + "\r\n\r\n" + body;
    }
    QByteArray goodHeaders() const
    {
        return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\nAuthorization: Bearer " + token.toUtf8()
               + "\r\nContent-Type: application/json\r\n";
    }
    HttpReply post(const QByteArray& body) { return exchange(port, request(body, goodHeaders())); }

    // The reply's "result" of a JSON-RPC call that must succeed.
    JsonValue call(const QByteArray& body)
    {
        const HttpReply reply = post(body);
        EXPECT_EQ(reply.status, 200) << reply.body.toStdString();
        auto parsed = parseJson(reply.body);
        EXPECT_TRUE(parsed.has_value()) << reply.body.toStdString();
        const JsonValue* result = parsed ? parsed->member(QStringLiteral("result")) : nullptr;
        EXPECT_TRUE(result) << reply.body.toStdString();
        return result ? *result : JsonValue();
    }

    // The parsed text block of a tools/call, with its error flag.
    struct ToolAnswer {
        JsonValue document;
        QString text;
        bool isError = false;
    };
    ToolAnswer callTool(const QString& name, const JsonValue& arguments = JsonValue(JsonValue::Object{}))
    {
        const JsonValue params = JsonValue::Object{{QStringLiteral("name"), name}, {QStringLiteral("arguments"), arguments}};
        const JsonValue envelope = JsonValue::Object{{QStringLiteral("jsonrpc"), "2.0"},
                                                     {QStringLiteral("id"), 9},
                                                     {QStringLiteral("method"), "tools/call"},
                                                     {QStringLiteral("params"), params}};
        const JsonValue result = call(writeJson(envelope).value());
        ToolAnswer answer;
        const auto& content = result.member(QStringLiteral("content")) ? result.member(QStringLiteral("content"))->toArray()
                                                                       : JsonValue::Array{};
        EXPECT_EQ(content.size(), 1u);
        if (!content.empty())
            answer.text = content.front().member(QStringLiteral("text"))->toString();
        answer.isError = result.member(QStringLiteral("isError")) && result.member(QStringLiteral("isError"))->toBool();
        answer.document = parseJson(answer.text.toUtf8()).value_or(JsonValue());
        return answer;
    }

    // A stored flow "Flow": a text input trigger feeding a pass-through node
    // that is the flow's result node.
    std::shared_ptr<Workflow> inputFlow(const QString& name, bool exposed = true, bool enabled = true)
    {
        auto flow = makeFlow({QStringLiteral("trigger.input"), QStringLiteral("utility.log")}, enabled, false);
        flow->setName(name);
        flow->setAllowAgentRuns(exposed);
        flow->node(nodeOfType(*flow, QStringLiteral("trigger.input")))
            ->setConfigValue(QStringLiteral("inputType"), AnyCodable(QStringLiteral("text")));
        flow->setResultNodeID(nodeOfType(*flow, QStringLiteral("utility.log")));
        EXPECT_TRUE(store.save(*flow).has_value());
        return flow;
    }

    QTemporaryDir dataFolder;
    ManualTimeoutScheduler readScheduler;
    WorkflowStore mcpWorkflows{database.manager(), clock};
    std::shared_ptr<MCPConcreteToolRunner> runner;
    std::unique_ptr<MCPServer> server;
    QString token;
    quint16 port = 0;
};
