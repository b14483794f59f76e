// Webhook request → run start, through the real server, trigger, coordinator
// and run launcher over a real database: the request is written on a socket
// and the time taken until the run's start is announced (the "started"
// notice, posted as the start time is taken), until the run's row is visible
// to another connection to the database file (as a client reading the
// history sees it), and until the trivial flow's finished record is stored
// and its end handed back (the "finished" notice). The flow is not open in an
// editor, so it runs headless as an armed flow does. p50 and p99 are
// reported.
#include "../tests/support/coordinatordependencies.h"
#include "../tests/support/manualclock.h"
#include "../tests/support/manualtimeoutscheduler.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runregistry.h"
#include "engine/selfeventsuppressor.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "platform/wallclock.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>

namespace {

void report(benchmark::State& state, std::vector<double> micros, const char* name)
{
    std::sort(micros.begin(), micros.end());
    if (micros.empty())
        return;
    state.counters[std::string(name) + "_p50_us"] = micros[micros.size() / 2];
    state.counters[std::string(name) + "_p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_WebhookToRunStarted(benchmark::State& state)
{
    QTemporaryDir scratch;
    const WallClock& clock = SystemClock::shared();
    ManualTimeoutScheduler scheduler;
    NodeTypeRegistry types([](const SystemDependency&) { return true; });
    registerBuiltInNodeTypes(types);
    DatabaseManager database(scratch.filePath(QStringLiteral("bench.db")));
    WorkflowStore store(database, clock);
    ExecutionStore executions(database, scratch.filePath(QStringLiteral("blobs")));
    RunRegistry registry(clock);
    Preferences preferences(
        std::make_unique<QSettings>(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat));
    quint16 freePort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        freePort = probe.serverPort();
    }
    preferences.setValue(PreferenceKeys::webhookPort, freePort);
    NodeExecutorRegistry executors;
    registerEngineExecutors(executors);
    TriggerLoopBreaker breaker(clock);
    SelfEventSuppressor suppressor(clock);
    NotificationCenter center;
    WorkerPool pool(2);
    // The server's own clock is moved by hand: its rate window (ten a second
    // per path) would otherwise pace the requests.
    ManualClock serverClock{QDateTime::currentDateTimeUtc()};
    WebhookServer server(serverClock, scheduler);

    auto deps = coordinatorDependencies(
        store, executions, registry, preferences, executors, types, clock, scheduler, breaker, suppressor, center, pool,
        [&](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
            return std::make_unique<WebhookTrigger>(*node, server, preferences);
        });
    TriggerCoordinator coordinator(std::move(deps));

    QElapsedTimer timer;
    std::vector<qint64> startedAt, finishedAt;
    QObject context;
    center.addObserver(Notifications::workflowRunStarted, &context,
                       [&](const Notification&) { startedAt.push_back(timer.nsecsElapsed()); });
    center.addObserver(Notifications::workflowRunFinished, &context,
                       [&](const Notification&) { finishedAt.push_back(timer.nsecsElapsed()); });

    auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Hook"), types, clock);
    const auto hook = flow->addNode(QStringLiteral("trigger.webhook"), QPointF());
    hook->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/bench")));
    // A new webhook asks for a token by default, and the request carries it.
    const QString secret = QStringLiteral("bench-secret-0123456789");
    hook->setConfigValue(QStringLiteral("secret"), AnyCodable(secret));
    flow->setEnabled(true);
    if (!store.save(*flow)) {
        state.SkipWithError("flow not stored");
        return;
    }
    coordinator.arm(flow);
    while (server.boundPort() == 0)
        QCoreApplication::processEvents();
    const quint16 port = server.boundPort();
    const QByteArray body = R"({"order":42})";
    // The server refuses a Host without its port on loopback (a rebinding
    // page shows its own name), so the request names it as a client does.
    const QByteArray request = "POST /bench HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nAuthorization: Bearer " + secret.toUtf8()
        + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;

    // The newest row of the flow's history, as a reader of it sees it.
    auto newest = [&executions, id = flow->id()]() -> std::optional<QUuid> {
        const auto runs = executions.runs(id, 1, 0);
        if (!runs || runs->isEmpty())
            return std::nullopt;
        return runs->first().id;
    };

    std::vector<double> toStart, toRow, toFinished;
    timer.start();
    size_t n = 0;
    for (auto _ : state) {
        serverClock.advance(1);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState)
            QCoreApplication::processEvents();
        const std::optional<QUuid> before = newest();
        const qint64 sent = timer.nsecsElapsed();
        socket.write(request);
        std::optional<qint64> rowAt;
        // The run is over once its end is handed back, as a client waiting
        // for the finished row would see it.
        // A refused request (or a run that never ends) stops the benchmark
        // with the server's reply instead of waiting for ever.
        const QDeadlineTimer giveUp(10000);
        while ((finishedAt.size() <= n || !registry.activeRuns().isEmpty()) && !giveUp.hasExpired()) {
            QCoreApplication::processEvents();
            if (!rowAt && newest() != before)
                rowAt = timer.nsecsElapsed();
        }
        if (startedAt.size() <= n || finishedAt.size() <= n || !rowAt) {
            const QByteArray reply = socket.readAll();
            const std::string why = ("the run was not seen starting and ending; the server said: "
                                     + reply.left(reply.indexOf('\r')))
                                        .toStdString();
            state.SkipWithError(why.c_str());
            break;
        }
        toStart.push_back((startedAt[n] - sent) / 1000.0);
        toRow.push_back((*rowAt - sent) / 1000.0);
        toFinished.push_back((finishedAt[n] - sent) / 1000.0);
        ++n;
    }
    coordinator.disarmAll();
    report(state, toStart, "started");
    report(state, toRow, "row");
    report(state, toFinished, "finished");
    pool.waitForDone();
}
BENCHMARK(BM_WebhookToRunStarted)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
