// How soon a run starts in the running application, measured from outside as
// a client sees it: the application runs as a process of its own (offscreen,
// private XDG folders and session bus, its library window shown), with a
// webhook flow and a flow exposed to agents, each a trigger and one log node.
//  - A webhook request written on a socket, until the HTTP reply, until the
//    run's row is visible in the database (read by a connection of this
//    process), and the stored start time less the time of the request (whole
//    milliseconds, as stored).
//  - An MCP "tools/call" of the exposed flow, posted straight to the
//    application's endpoint and through the ferrowisps-mcp shim, until the
//    completed run's reply.
// Requests are spaced so the application is idle when each arrives (and
// within the servers' rate limits). p50 and p99 are reported.
#include "catalog/builtinnodetypes.h"
#include "model/workflow.h"
#include "platform/appdatadirectory.h"
#include "store/databasemanager.h"
#include "store/workflowstore.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>

namespace {

struct Bus {
    QProcess daemon;
    QString address;
    Bus()
    {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        daemon.waitForStarted();
        while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~Bus()
    {
        daemon.terminate();
        daemon.waitForFinished();
    }
};

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

void report(benchmark::State& state, std::vector<double> values, const std::string& name)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_p50"] = values[values.size() / 2];
    state.counters[name + "_p99"] = values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

// A connection to 127.0.0.1:`port`, or -1.
int connectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + extraHeaders
           + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The application with its own folders, its preferences written beforehand.
struct LiveApplication {
    QTemporaryDir home;
    Bus bus;
    QProcess process;
    QByteArray log;
    quint16 webhookPort = freePort();

    QString dataFolder() const { return home.filePath("data/" + appDataFolderName()); }
    QString databasePath() const { return dataFolder() + "/ferrowisps.db"; }

    // Stores the two flows and writes the preferences.
    void seed()
    {
        ensureBuiltInNodeTypesRegistered();
        QDir().mkpath(dataFolder());
        QFile::setPermissions(dataFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        DatabaseManager database(databasePath());
        WorkflowStore store(database);

        Workflow hook(QUuid::createUuid(), QStringLiteral("Hook"));
        const auto trigger = hook.addNode(QStringLiteral("trigger.webhook"), QPointF(0, 0));
        trigger->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/bench")));
        const auto hookLog = hook.addNode(QStringLiteral("utility.log"), QPointF(200, 0));
        hook.addConnection(trigger->id(), QStringLiteral("outlet_output"), hookLog->id(), QStringLiteral("inlet_input"));
        hook.setEnabled(true);
        (void)store.save(hook);

        Workflow echo(QUuid::createUuid(), QStringLiteral("Echo"));
        const auto input = echo.addNode(QStringLiteral("trigger.input"), QPointF(0, 0));
        input->setConfigValue(QStringLiteral("inputType"), AnyCodable(QStringLiteral("text")));
        const auto echoLog = echo.addNode(QStringLiteral("utility.log"), QPointF(200, 0));
        echo.addConnection(input->id(), QStringLiteral("outlet_output"), echoLog->id(), QStringLiteral("inlet_input"));
        echo.setResultNodeID(echoLog->id());
        echo.setEnabled(true);
        echo.setAllowAgentRuns(true);
        (void)store.save(echo);

        const QString folder = appDataFolderName();
        QSettings preferences(home.filePath("config/" + folder + "/" + folder + ".ini"), QSettings::IniFormat);
        preferences.setValue("webhookPort", webhookPort);
        preferences.setValue("docsServerPort", freePort());
        preferences.setValue("mcpAgentRunsEnabled", true);
        preferences.setValue("ferrowisps.onboardingSeen", true);
        preferences.setValue("automaticallyChecksForUpdates", false);
        preferences.sync();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("FERROWISPS_TEST");
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_LOGGING_RULES", "com.ferrowisps.app.startup.debug=true");
        return environment;
    }

    // Starts the application and waits for its library to show and for the
    // webhook port to take connections.
    bool start()
    {
        seed();
        process.setProcessEnvironment(environment());
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(FERROWISPS_EXECUTABLE), {});
        if (!process.waitForStarted(10000))
            return false;
        while (!log.contains("Library shown") && process.waitForReadyRead(30000))
            log += process.readAllStandardError();
        for (int tries = 0; tries < 200; ++tries) {
            if (const int fd = connectTo(webhookPort); fd >= 0) {
                ::close(fd);
                // The window's first frames and the start's own work settle.
                QThread::msleep(1000);
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    ~LiveApplication()
    {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
            process.waitForFinished(20000);
        }
    }
};

// A read-only look at the run history, as another client of the file has.
struct History {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_stmt* running = nullptr;
    explicit History(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db, "SELECT COUNT(*), MAX(start_time) FROM executions", -1, &count, nullptr);
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM executions WHERE status = 'running'", -1, &running, nullptr);
    }
    ~History()
    {
        sqlite3_finalize(count);
        sqlite3_finalize(running);
        sqlite3_close(db);
    }
    // How many rows, and the latest start time in milliseconds.
    std::pair<qint64, qint64> rows()
    {
        std::pair<qint64, qint64> result{0, 0};
        if (sqlite3_step(count) == SQLITE_ROW)
            result = {sqlite3_column_int64(count, 0), qint64(std::llround(sqlite3_column_double(count, 1) * 1000.0))};
        sqlite3_reset(count);
        return result;
    }
    qint64 runningRows()
    {
        qint64 result = 0;
        if (sqlite3_step(running) == SQLITE_ROW)
            result = sqlite3_column_int64(running, 0);
        sqlite3_reset(running);
        return result;
    }
};

void BM_LiveWebhookToRunRow(benchmark::State& state)
{
    LiveApplication app;
    if (!app.start()) {
        state.SkipWithError("the application did not start");
        return;
    }
    History history(app.databasePath());
    const QByteArray request = post("/bench", R"({"order":42})");
    std::vector<double> reply, row, startStamp;
    QElapsedTimer timer;
    for (auto _ : state) {
        const qint64 before = history.rows().first;
        const int fd = connectTo(app.webhookPort);
        if (fd < 0) {
            state.SkipWithError("no connection to the webhook port");
            break;
        }
        const qint64 sentWall = QDateTime::currentMSecsSinceEpoch();
        timer.start();
        [[maybe_unused]] const ssize_t sent = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        std::optional<double> replied, visible;
        qint64 storedStart = 0;
        while ((!replied || !visible) && timer.elapsed() < 5000) {
            char buffer[512];
            if (!replied && ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0)
                replied = timer.nsecsElapsed() / 1e6;
            if (!visible) {
                const auto [rows, latest] = history.rows();
                if (rows > before) {
                    visible = timer.nsecsElapsed() / 1e6;
                    storedStart = latest;
                }
            }
        }
        ::close(fd);
        if (!replied || !visible) {
            state.SkipWithError("no reply or no run row");
            break;
        }
        reply.push_back(*replied);
        row.push_back(*visible);
        startStamp.push_back(double(storedStart - sentWall));
        // The run ends and the application rests before the next request
        // (which also keeps within the webhook's ten a second).
        while (history.runningRows() > 0 && timer.elapsed() < 5000)
            QThread::usleep(200);
        QThread::msleep(110);
    }
    report(state, reply, "reply_ms");
    report(state, row, "row_ms");
    report(state, startStamp, "stored_start_ms");
}
BENCHMARK(BM_LiveWebhookToRunRow)->Iterations(200)->Unit(benchmark::kMillisecond);

const QByteArray toolsCall
    = R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hi"}}})";
const QByteArray completed = R"(\"status\":\"completed\")";

void BM_LiveMCPToolsCallDirect(benchmark::State& state)
{
    LiveApplication app;
    if (!app.start()) {
        state.SkipWithError("the application did not start");
        return;
    }
    QFile tokenFile(app.dataFolder() + "/mcp-token"), portFile(app.dataFolder() + "/mcp-port");
    if (!tokenFile.open(QIODevice::ReadOnly) || !portFile.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the MCP server is not listening");
        return;
    }
    const QByteArray token = tokenFile.readAll().trimmed();
    const quint16 port = quint16(portFile.readAll().trimmed().toUInt());
    const QByteArray request = post("/mcp", toolsCall, "Authorization: Bearer " + token + "\r\n");
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        const int fd = connectTo(port);
        if (fd < 0) {
            state.SkipWithError("no connection to the MCP port");
            break;
        }
        timer.start();
        [[maybe_unused]] const ssize_t sent = ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        QByteArray answer;
        char buffer[4096];
        for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, got);
        micros.push_back(timer.nsecsElapsed() / 1e6);
        ::close(fd);
        if (!answer.contains(completed)) {
            state.SkipWithError(("unexpected reply: " + answer.left(300)).constData());
            break;
        }
        QThread::msleep(25);
    }
    report(state, micros, "call_ms");
}
BENCHMARK(BM_LiveMCPToolsCallDirect)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_LiveMCPToolsCallThroughShim(benchmark::State& state)
{
    LiveApplication app;
    if (!app.start()) {
        state.SkipWithError("the application did not start");
        return;
    }
    QProcess shim;
    shim.setProcessEnvironment(app.environment());
    shim.start(QStringLiteral(FERROWISPS_MCP_SHIM), {});
    if (!shim.waitForStarted()) {
        state.SkipWithError("the shim did not start");
        return;
    }
    QByteArray out;
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        shim.write(toolsCall + "\n");
        qsizetype end = -1;
        while ((end = out.indexOf('\n')) < 0 && shim.state() == QProcess::Running && shim.waitForReadyRead(10000))
            out += shim.readAllStandardOutput();
        micros.push_back(timer.nsecsElapsed() / 1e6);
        const QByteArray reply = out.left(end);
        out.remove(0, end + 1);
        if (end < 0 || !reply.contains(completed)) {
            state.SkipWithError(("unexpected reply: " + reply.left(300)).constData());
            break;
        }
        QThread::msleep(25);
    }
    shim.closeWriteChannel();
    shim.waitForFinished();
    report(state, micros, "call_ms");
}
BENCHMARK(BM_LiveMCPToolsCallThroughShim)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
