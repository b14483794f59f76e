// Round-trip latency of one MCP request through the ferrowisps-mcp shim: a
// line written to the shim's standard input until its reply line arrives,
// through the shim's HTTP post, the server's checks and the JSON-RPC
// handler. "tools/list" with one exposed flow, and "tools/call" of that flow
// (a text input feeding one pass-through node), whose run is part of the
// figure. p50 and p99 are reported.
#include "../tests/support/builtinregistryscope.h"
#include "../tests/support/coordinatordependencies.h"
#include "../tests/support/enginetestkit.h"
#include "../tests/support/manualclock.h"
#include "../tests/support/manualtimeoutscheduler.h"

#include "engine/nodeexecutorregistry.h"
#include "engine/runregistry.h"
#include "engine/selfeventsuppressor.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "mcp/mcpconcretetoolrunner.h"
#include "mcp/mcpserver.h"
#include "model/workflow.h"
#include "platform/appdatadirectory.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

struct Bench {
    Bench()
        : database(folder.filePath(QStringLiteral("bench.db"))),
          preferences(std::make_unique<QSettings>(folder.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat))
    {
        pool.setMaxThreadCount(4);
        registerEngineExecutors(executors);
        executors.registerExecutor(QStringLiteral("utility.log"),
                                   std::make_shared<FunctionExecutor>(
                                       [](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
                                           return NodeOutput::payload(input);
                                       }));
        auto deps = coordinatorDependencies(
            store, executions, registry, preferences, executors, scope.registry(), clock, scheduler, breaker,
            suppressor, center, pool, [](const WorkflowNodePtr&) -> std::unique_ptr<TriggerProtocol> { return nullptr; });
        coordinator = std::make_unique<TriggerCoordinator>(std::move(deps));
        preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);

        Workflow flow(QUuid::createUuid(), QStringLiteral("Echo"), scope.registry(), clock);
        const auto input = flow.addNode(QStringLiteral("trigger.input"), QPointF(0, 0));
        input->setConfigValue(QStringLiteral("inputType"), AnyCodable(QStringLiteral("text")));
        const auto log = flow.addNode(QStringLiteral("utility.log"), QPointF(200, 0));
        flow.addConnection(input->id(), QStringLiteral("outlet_output"), log->id(), QStringLiteral("inlet_input"));
        flow.setResultNodeID(log->id());
        flow.setEnabled(true);
        flow.setAllowAgentRuns(true);
        (void)store.save(flow);

        MCPServer::Dependencies serverDeps{
            .clock = clock,
            .scheduler = readScheduler,
            .runner = std::make_shared<MCPConcreteToolRunner>(runnerStore, executions, scope.registry(),
                                                              MCPConcreteToolRunner::coordinatorRun(*coordinator)),
            .agentRunsEnabled = [this] { return coordinator->agentRunsEnabled(); },
            .tokens = MCPTokenStore(folder.filePath(appDataFolderName())),
        };
        server = std::make_unique<MCPServer>(std::move(serverDeps));
        (void)server->start(0);
    }

    ~Bench()
    {
        server.reset();
        coordinator.reset();
        pool.waitForDone();
    }

    QTemporaryDir folder;
    BuiltInRegistryScope scope;
    DatabaseManager database;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    WorkflowStore store{database, clock};
    WorkflowStore runnerStore{database, clock};
    ExecutionStore executions{database, folder.filePath(QStringLiteral("blobs"))};
    RunRegistry registry{clock};
    Preferences preferences;
    NodeExecutorRegistry executors;
    ManualTimeoutScheduler scheduler;
    ManualTimeoutScheduler readScheduler;
    TriggerLoopBreaker breaker{clock};
    SelfEventSuppressor suppressor{clock};
    NotificationCenter center;
    WorkerPool pool;
    std::unique_ptr<TriggerCoordinator> coordinator;
    std::unique_ptr<MCPServer> server;
};

void measure(benchmark::State& state, const QByteArray& line, const QByteArray& expected)
{
    Bench bench;
    if (!bench.server->isListening()) {
        state.SkipWithError("the server did not start");
        return;
    }
    QProcess shim;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), bench.folder.path());
    shim.setProcessEnvironment(environment);
    shim.start(QStringLiteral(FERROWISPS_MCP_SHIM), {});
    if (!shim.waitForStarted()) {
        state.SkipWithError("the shim did not start");
        return;
    }
    QByteArray out;
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        bench.clock.advance(1);  // keep inside the rate window
        timer.start();
        shim.write(line);
        qsizetype end = -1;
        while ((end = out.indexOf('\n')) < 0 && shim.state() == QProcess::Running) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            out += shim.readAllStandardOutput();
        }
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        const QByteArray reply = out.left(end);
        out.remove(0, end + 1);
        if (end < 0 || !reply.contains(expected)) {
            state.SkipWithError("unexpected reply");
            break;
        }
    }
    shim.closeWriteChannel();
    shim.waitForFinished();
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}

void BM_ShimToolsList(benchmark::State& state)
{
    measure(state, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n", R"("name":"echo")");
}
BENCHMARK(BM_ShimToolsList)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_ShimToolsCallTrivialFlow(benchmark::State& state)
{
    measure(state,
            R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"echo","arguments":{"text":"hi"}}})" "\n",
            R"(\"status\":\"completed\")");
}
BENCHMARK(BM_ShimToolsCallTrivialFlow)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The same run asked of the coordinator directly, without the endpoint: the
// flow's own time (engine, run records saved to the database), which the
// tools/call figure includes.
void BM_AgentRunDirect(benchmark::State& state)
{
    Bench bench;
    const QUuid id = bench.store.loadAllSnapshots().value().front().id;
    std::vector<double> micros;
    QElapsedTimer timer;
    for (auto _ : state) {
        timer.start();
        auto answer = bench.coordinator->runForAgent(id, Payload{{QStringLiteral("text"), PayloadValue::string("hi")}},
                                                     60);
        while (!answer.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        micros.push_back(timer.nsecsElapsed() / 1000.0);
        if (!answer.result().completed()) {
            state.SkipWithError("the run did not complete");
            break;
        }
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
}
BENCHMARK(BM_AgentRunDirect)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
