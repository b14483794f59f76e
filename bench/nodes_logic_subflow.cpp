// The sub-flow node calling three saved 20-node flows at once, each child run
// stored in a real database, against the same three runs started and stored
// directly in parallel (the children's own time). The difference is what the
// call itself adds: reading the saved flows, planning, resolving results,
// merging end payloads and the node's own step in the calling run. The
// argument is how many other flows the library holds; the "ReadingEveryFlow"
// case finds its targets by reading every saved flow, as the node once did.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "engine/workflowengine.h"
#include "model/uuidtext.h"
#include "nodes/logic/registerlogicexecutors.h"
#include "nodes/logic/runferrowispexecutor.h"
#include "platform/notificationcenter.h"
#include "platform/wallclock.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

WorkflowSnapshot chain(const QString& name)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    auto add = [&](const QString& type, const AnyCodable::Map& config) {
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = type;
        node.config = config;
        flow.nodes.insert(node.id, node);
        return node.id;
    };
    QUuid previous = add(QStringLiteral("trigger.input"), {});
    for (int i = 1; i < 20; ++i) {
        const QUuid id = add(QStringLiteral("transformer.template"),
                             {{"template", QStringLiteral("step %1 of {{text}}").arg(i)}, {"outputKey", "result"}});
        const Connection c{QUuid::createUuid(), previous, QStringLiteral("outlet_output"), id, QStringLiteral("inlet_input")};
        flow.connections.insert(c.id, c);
        previous = id;
    }
    return flow;
}

struct Bench {
    QTemporaryDir folder;
    DatabaseManager database{folder.filePath(QStringLiteral("bench.db"))};
    ExecutionStore runs{database, folder.filePath(QStringLiteral("blobs")), folder.filePath(QStringLiteral("spills"))};
    WorkflowStore flows{database};
    NodeTypeRegistry types{[](const SystemDependency&) { return true; }};
    std::shared_ptr<NodeExecutorRegistry> executors = std::make_shared<NodeExecutorRegistry>();
    TriggerLoopBreaker breaker{SystemClock::shared()};
    NotificationCenter notifications;
    WorkerPool pool{8};
    QList<WorkflowSnapshot> children{chain("One"), chain("Two"), chain("Three")};
    WorkflowSnapshot parent;
    std::atomic<bool> readEveryFlow = false;

    explicit Bench(int otherFlows)
    {
        for (int i = 0; i < otherFlows; ++i)
            (void)flows.save(chain(QStringLiteral("Other %1").arg(i)));
        registerBuiltInNodeTypes(types);
        registerEngineExecutors(*executors);
        registerLogicExecutors(*executors);
        RunFerrowispExecutor::Setup setup{
            .flowLookup = [this](const QList<QUuid>& ids) {
                if (!readEveryFlow)
                    return flows.snapshots(ids).value();
                QList<WorkflowSnapshot> found;
                const QList<WorkflowSnapshot> all = flows.loadAllSnapshots().value();
                for (const WorkflowSnapshot& flow : all) {
                    if (ids.contains(flow.id))
                        found << flow;
                }
                return found;
            },
            .spillDirectory = folder.filePath(QStringLiteral("spills")),
            .childExecutors = *executors,
            .runStore = runs,
            .notifications = notifications,
            .types = types,
            .loopBreaker = breaker,
            .childClock = SystemClock::shared(),
        };
        executors->registerExecutor(QStringLiteral("action.run_ferrowisp"), std::make_shared<RunFerrowispExecutor>(setup));

        AnyCodable::List invocations;
        for (const WorkflowSnapshot& child : children) {
            (void)flows.save(child);
            invocations.append(AnyCodable::Map{{"workflowID", uuidText(child.id)}, {"namespace", child.name}});
        }
        parent.id = QUuid::createUuid();
        parent.name = QStringLiteral("Parent");
        WorkflowNodeData trigger, run;
        trigger.id = QUuid::createUuid();
        trigger.typeID = QStringLiteral("trigger.input");
        run.id = QUuid::createUuid();
        run.typeID = QStringLiteral("action.run_ferrowisp");
        run.config = {{"runSpec", AnyCodable::Map{{"inputMode", "passUpstream"}, {"invocations", invocations}}}};
        parent.nodes.insert(trigger.id, trigger);
        parent.nodes.insert(run.id, run);
        const Connection c{QUuid::createUuid(), trigger.id, QStringLiteral("outlet_output"), run.id, QStringLiteral("inlet_input")};
        parent.connections.insert(c.id, c);
        (void)flows.save(parent);
    }

    WorkflowEngine::Dependencies engine()
    {
        return {.pool = pool, .loopBreaker = breaker, .types = types, .executors = *executors,
                .clock = SystemClock::shared()};
    }

    static Payload input() { return Payload({{"text", PayloadValue::string(QStringLiteral("hello"))}}); }
};

Bench& bench(int otherFlows = 0)
{
    static std::map<int, std::unique_ptr<Bench>> instances;
    std::unique_ptr<Bench>& instance = instances[otherFlows];
    if (!instance)
        instance = std::make_unique<Bench>(otherFlows);
    return *instance;
}

void BM_ThreeChildRunsDirectly(benchmark::State& state)
{
    Bench& b = bench();
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable done;
        int finished = 0;
        for (const WorkflowSnapshot& child : b.children) {
            b.pool.start([&] {
                WorkflowEngine engine(b.engine());
                RunRequest request;
                request.flow = &child;
                request.triggerNodeID = child.entryNodeIDs(b.types).value(0);
                request.payload = Bench::input();
                ExecutionRun run = engine.run(std::move(request));
                (void)b.runs.saveRun(run);
                std::lock_guard lock(mutex);
                ++finished;
                done.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return finished == 3; });
    }
}
BENCHMARK(BM_ThreeChildRunsDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

void callThree(benchmark::State& state, bool readEveryFlow)
{
    Bench& b = bench(int(state.range(0)));
    b.readEveryFlow = readEveryFlow;
    const QUuid trigger = b.parent.entryNodeIDs(b.types).value(0);
    for (auto _ : state) {
        WorkflowEngine engine(b.engine());
        ExecutionRun run = engine.run({.flow = &b.parent, .triggerNodeID = trigger, .payload = Bench::input()});
        if (run.status != ExecutionRunStatus::Completed)
            state.SkipWithError("the calling run did not complete");
    }
}

void BM_SubflowNodeCallingThree(benchmark::State& state)
{
    callThree(state, false);
}
BENCHMARK(BM_SubflowNodeCallingThree)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubflowNodeCallingThreeReadingEveryFlow(benchmark::State& state)
{
    callThree(state, true);
}
BENCHMARK(BM_SubflowNodeCallingThreeReadingEveryFlow)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
