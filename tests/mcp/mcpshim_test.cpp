#include "mcpserverfixture.h"

#include "model/uuidtext.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>

namespace {

// The shim as an assistant runs it: lines in, lines out, the environment
// pointing its data folder at the test's.
class MCPShimTest : public MCPServerFixture {
protected:
    struct Run {
        QList<QByteArray> lines;
        int exitCode = -1;
    };

    Run runShim(const QByteArray& input, const QString& program = QStringLiteral(FERROWISPS_MCP_SHIM),
                const QProcessEnvironment& extra = {})
    {
        QProcess shim;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder.path());
        environment.insert(extra);
        shim.setProcessEnvironment(environment);
        shim.start(program, {});
        EXPECT_TRUE(shim.waitForStarted());
        shim.write(input);
        shim.closeWriteChannel();
        // The server answers on this thread, so the loop runs while we wait.
        EXPECT_TRUE(processEventsUntil([&] { return shim.state() == QProcess::NotRunning; }, 30000));
        Run run;
        const QByteArray out = shim.readAllStandardOutput();
        run.lines = out.split('\n');
        EXPECT_TRUE(out.isEmpty() || out.endsWith('\n')) << out.toStdString();
        run.lines.removeLast();
        run.exitCode = shim.exitCode();
        return run;
    }

    static inline const QByteArray unreachable
        = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"Ferrowisps MCP server unreachable"}})";
};

// A loopback peer that counts connections and answers each with `reply`.
class CannedServer {
public:
    explicit CannedServer(QByteArray reply) : m_reply(std::move(reply))
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    socket->write(m_reply);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    int connections = 0;

private:
    QByteArray m_reply;
    QTcpServer m_server;
};

}  // namespace

TEST_F(MCPShimTest, ForwardsEachLineAndWritesEachReplyAsOneLine)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    startServer();
    inputFlow(QStringLiteral("Echo"));
    const QByteArray input = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})" "\r\n"
                             "\n"
                             R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n"
                             R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n"
                             R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hi"}}})"
                             "\n"
                             "   \n"
                             R"({"jsonrpc":"2.0","id":4,"method":"ping"})";  // no final line break
    const Run run = runShim(input);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 5) << "empty line and notification give nothing";
    EXPECT_TRUE(run.lines[0].startsWith(R"({"id":1,"jsonrpc":"2.0","result":{"capabilities")"));
    EXPECT_TRUE(run.lines[1].contains(R"("name":"echo")"));
    EXPECT_TRUE(run.lines[2].contains(R"(\"status\":\"completed\")")) << run.lines[2].toStdString();
    EXPECT_EQ(run.lines[3], R"({"error":{"code":-32700,"message":"Invalid JSON."},"id":null,"jsonrpc":"2.0"})")
        << "a line of blanks is posted";
    EXPECT_EQ(run.lines[4], R"({"id":4,"jsonrpc":"2.0","result":{}})");
}

TEST_F(MCPShimTest, AStaleServerGivesTheUnreachableLineWithoutALaunch)
{
    // Both files exist but name a port nobody listens on.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 stalePort = closed.serverPort();
    closed.close();
    ASSERT_TRUE(tokens().writeToken(QStringLiteral("stale")).has_value());
    ASSERT_TRUE(tokens().writePort(stalePort).has_value());
    const Run run = runShim(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, QList<QByteArray>{unreachable});

    // The application comes back on a new port with a new token: the first
    // refused post re-reads the files and goes through; later lines use the
    // new credentials at once.
    QProcess shim;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder.path());
    shim.setProcessEnvironment(environment);
    shim.start(QStringLiteral(FERROWISPS_MCP_SHIM), {});
    ASSERT_TRUE(shim.waitForStarted());
    QByteArray out;
    auto nextLine = [&] {
        EXPECT_TRUE(processEventsUntil([&] {
            out += shim.readAllStandardOutput();
            return out.contains('\n');
        }));
        const QByteArray line = out.left(out.indexOf('\n'));
        out.remove(0, line.size() + 1);
        return line;
    };
    shim.write(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
    EXPECT_EQ(nextLine(), unreachable);
    QDir(credentialFolder()).removeRecursively();
    startServer();  // a new token, since the old file is gone
    EXPECT_NE(token, QStringLiteral("stale"));
    shim.write(R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");
    EXPECT_EQ(nextLine(), R"({"id":2,"jsonrpc":"2.0","result":{}})");
    shim.write(R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n");
    EXPECT_EQ(nextLine(), R"({"id":3,"jsonrpc":"2.0","result":{}})");
    shim.closeWriteChannel();
    EXPECT_TRUE(processEventsUntil([&] { return shim.state() == QProcess::NotRunning; }));
    EXPECT_EQ(shim.exitCode(), 0);
}

TEST_F(MCPShimTest, NeverPostsALineTwiceOnceTheServerMayHaveSeenIt)
{
    ASSERT_TRUE(tokens().writeToken(QStringLiteral("t")).has_value());
    struct Case {
        QByteArray reply;
        QByteArray line;  // what the shim writes
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n\xff\xfe\xfd", unreachable},
        {"HTTP/1.1 500 Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", unreachable},
        {"", unreachable},  // the connection closes without a reply
        {"HTTP/1.1 401 Unauthorized\r\nContent-Length: 25\r\nConnection: close\r\n\r\n{\"error\":\n\"unauthorized\"}",
         R"({"error":"unauthorized"})"},
    };
    for (const Case& c : cases) {
        CannedServer canned(c.reply);
        ASSERT_TRUE(tokens().writePort(canned.port()).has_value());
        const Run run = runShim(R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n");
        EXPECT_EQ(run.lines, QList<QByteArray>{c.line}) << c.reply.toStdString();
        EXPECT_EQ(canned.connections, 1) << c.reply.toStdString();
    }
}

TEST_F(MCPShimTest, StartsTheApplicationBesideItWhenTheFilesAreMissing)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    startServer();
    const QString token = this->token;
    QFile::remove(tokens().tokenPath());
    QFile::remove(tokens().portPath());

    // A copy of the shim with a stand-in application beside it that records
    // its arguments and publishes the live server's credentials.
    QTemporaryDir bin;
    const QString shim = bin.filePath(QStringLiteral("ferrowisps-mcp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(FERROWISPS_MCP_SHIM), shim));
    QFile app(bin.filePath(QStringLiteral("ferrowisps")));
    ASSERT_TRUE(app.open(QIODevice::WriteOnly));
    app.write("#!/bin/sh\n"
              "printf '%s|' \"$@\" > \"$SHIM_TEST_FOLDER/launched\"\n"
              "printf '%s' \"$SHIM_TEST_TOKEN\" > \"$SHIM_TEST_FOLDER/mcp-token\"\n"
              "printf '%s' \"$SHIM_TEST_PORT\" > \"$SHIM_TEST_FOLDER/mcp-port\"\n");
    app.close();
    app.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("SHIM_TEST_FOLDER"), credentialFolder());
    extra.insert(QStringLiteral("SHIM_TEST_TOKEN"), token);
    extra.insert(QStringLiteral("SHIM_TEST_PORT"), QString::number(port));
    const Run run = runShim(R"({"jsonrpc":"2.0","id":7,"method":"ping"})" "\n", shim, extra);
    EXPECT_EQ(run.lines, QList<QByteArray>{R"({"id":7,"jsonrpc":"2.0","result":{}})"});
    QFile launched(QDir(credentialFolder()).filePath(QStringLiteral("launched")));
    ASSERT_TRUE(launched.open(QIODevice::ReadOnly));
    EXPECT_EQ(launched.readAll(), "--hidden|");
}
