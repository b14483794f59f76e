// Headless, unpaced runs of the real engine over flows of trivial executors:
// what the engine itself costs per node, with complete run records.

#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutor.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "platform/wallclock.h"
#include "engine/workflowengine.h"
#include "model/workflow.h"


#include <atomic>

#include <benchmark/benchmark.h>

namespace {

// Merges one key named after the node.
class MergeExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&) override
    {
        return NodeOutput::payload(Payload({ { node.customName.value_or(QString()), PayloadValue::number(1) } }));
    }
};

// Passes its input on: the payload stays as small as it came.
class KeepExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData&, const Payload&, ExecutionContext&) override { return NodeOutput::payload({}); }
};

class ItemsExecutor final : public NodeExecutor {
public:
    explicit ItemsExecutor(int count) : m_count(count) { }
    NodeOutput execute(const WorkflowNodeData&, const Payload&, ExecutionContext&) override
    {
        QList<Payload> items;
        items.reserve(m_count);
        for (int i = 0; i < m_count; ++i)
            items.append(Payload({ { QStringLiteral("item"), PayloadValue::number(i) } }));
        return NodeOutput::forEach(items);
    }

private:
    int m_count;
};

class WhileExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData&, const Payload& input, ExecutionContext&) override
    {
        return NodeOutput::whileLoop(input, WhileCondition { QStringLiteral("done"), QStringLiteral("true"),
                                                             WhileConditionMode::until, 1000 });
    }
};

class CountExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData&, const Payload& input, ExecutionContext&) override
    {
        const double n = input.data.value(QStringLiteral("n")).doubleValue().value_or(0) + 1;
        return NodeOutput::payload(Payload({ { QStringLiteral("n"), PayloadValue::number(n) } }));
    }
};

struct Bench {
    NodeTypeRegistry types;
    NodeExecutorRegistry executors;
    SystemClock clock;
    TriggerLoopBreaker breaker { clock };
    std::unique_ptr<Workflow> flow = std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"));
    QHash<QString, QUuid> ids;
    std::atomic<long> statuses { 0 };

    Bench()
    {
        NodeTypeDefinition trigger;
        trigger.id = QStringLiteral("bench.trigger");
        trigger.category = NodeCategory::Trigger;
        trigger.name = QStringLiteral("Trigger");
        types.registerDefinition(trigger);
        registerEngineExecutors(executors);
        executors.registerExecutor(QStringLiteral("bench.merge"), std::make_shared<MergeExecutor>());
        executors.registerExecutor(QStringLiteral("bench.keep"), std::make_shared<KeepExecutor>());
        executors.registerExecutor(QStringLiteral("bench.items"), std::make_shared<ItemsExecutor>(10000));
        executors.registerExecutor(QStringLiteral("bench.while"), std::make_shared<WhileExecutor>());
        executors.registerExecutor(QStringLiteral("bench.count"), std::make_shared<CountExecutor>());
    }

    void add(const QString& name, const QString& type)
    {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(), AnyCodable::Map(), name);
        Workflow::NodeMap nodes = flow->nodes();
        nodes.insert(node->id(), node);
        flow->setNodes(nodes);
        ids.insert(name, node->id());
    }

    void connect(const QString& from, const QString& to, const QString& outlet = QStringLiteral("outlet_out"))
    {
        Workflow::ConnectionMap connections = flow->connections();
        const Connection connection { QUuid::createUuid(), ids[from], outlet, ids[to], QStringLiteral("inlet_in") };
        connections.insert(connection.id, connection);
        flow->setConnections(connections);
    }

    void run(benchmark::State& state, qsizetype expectedRecords, const Payload& seed = Payload({ { QStringLiteral("seed"), PayloadValue::number(1) } }))
    {
        WorkflowEngine engine(WorkflowEngine::Dependencies { .pool = WorkerPool::shared(), .loopBreaker = breaker,
                                                             .types = types, .executors = executors, .clock = clock });
        const WorkflowSnapshot snapshot = flow->snapshot();
        const QUuid trigger = ids[QStringLiteral("T")];
        auto onStatus = [this](const QUuid&, const NodeExecutionStatus&) { statuses.fetch_add(1, std::memory_order_relaxed); };
        for (auto _ : state) {
            const ExecutionRun run = engine.run({ .flow = &snapshot, .triggerNodeID = trigger, .payload = seed, .statusHandler = onStatus });
            if (run.status != ExecutionRunStatus::Completed || run.nodeResults.size() != expectedRecords) {
                state.SkipWithError("incomplete run");
                break;
            }
            benchmark::DoNotOptimize(run);
        }
    }
};

// Each node adds one key, so the payload grows to 100 keys along the chain
// and every node step copies it once (payloads are values).
void BM_Chain100(benchmark::State& state)
{
    const QString type = state.range(0) ? QStringLiteral("bench.merge") : QStringLiteral("bench.keep");
    Bench bench;
    bench.add(QStringLiteral("T"), QStringLiteral("bench.trigger"));
    QString previous = QStringLiteral("T");
    for (int i = 1; i < 100; ++i) {
        const QString name = QStringLiteral("N%1").arg(i);
        bench.add(name, type);
        bench.connect(previous, name);
        previous = name;
    }
    bench.run(state, 100);
    state.SetItemsProcessed(state.iterations() * 100);
}
// Argument 1: each node merges one key; 0: nodes pass a one-key payload on,
// which shows the engine's own cost per node.
BENCHMARK(BM_Chain100)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A chain of merging nodes behind a seed payload of range(0) keys: each node
// sets one key of its own, so the cost shows whether a change to a large
// payload costs in proportion to the change or to the payload.
void BM_LargePayloadChain100(benchmark::State& state)
{
    Bench bench;
    bench.add(QStringLiteral("T"), QStringLiteral("bench.trigger"));
    QString previous = QStringLiteral("T");
    for (int i = 1; i < 100; ++i) {
        const QString name = QStringLiteral("N%1").arg(i);
        bench.add(name, QStringLiteral("bench.merge"));
        bench.connect(previous, name);
        previous = name;
    }
    Payload seed;
    for (int i = 0; i < state.range(0); ++i)
        seed.data.insert(QStringLiteral("seed%1").arg(i), PayloadValue::string(QStringLiteral("value %1").arg(i)));
    bench.run(state, 100, seed);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_LargePayloadChain100)->Arg(10)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A chain of range(0) nodes, each adding a key: the payload grows along the
// chain, and the run's cost should grow in proportion to its length.
void BM_GrowingChain(benchmark::State& state)
{
    Bench bench;
    bench.add(QStringLiteral("T"), QStringLiteral("bench.trigger"));
    QString previous = QStringLiteral("T");
    for (int i = 1; i < state.range(0); ++i) {
        const QString name = QStringLiteral("N%1").arg(i);
        bench.add(name, QStringLiteral("bench.merge"));
        bench.connect(previous, name);
        previous = name;
    }
    bench.run(state, state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GrowingChain)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_FanOut50(benchmark::State& state)
{
    Bench bench;
    bench.add(QStringLiteral("T"), QStringLiteral("bench.trigger"));
    bench.add(QStringLiteral("Collector"), QStringLiteral("bench.merge"));
    for (int i = 0; i < 50; ++i) {
        const QString name = QStringLiteral("F%1").arg(i);
        bench.add(name, QStringLiteral("bench.merge"));
        bench.connect(QStringLiteral("T"), name);
        bench.connect(name, QStringLiteral("Collector"));
    }
    bench.run(state, 52);
    state.SetItemsProcessed(state.iterations() * 52);
}
BENCHMARK(BM_FanOut50)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ForEach10000(benchmark::State& state)
{
    Bench bench;
    bench.add(QStringLiteral("T"), QStringLiteral("bench.trigger"));
    bench.add(QStringLiteral("Each"), QStringLiteral("bench.items"));
    bench.add(QStringLiteral("B1"), QStringLiteral("bench.merge"));
    bench.add(QStringLiteral("B2"), QStringLiteral("bench.merge"));
    bench.add(QStringLiteral("B3"), QStringLiteral("bench.merge"));
    bench.connect(QStringLiteral("T"), QStringLiteral("Each"));
    bench.connect(QStringLiteral("Each"), QStringLiteral("B1"), QStringLiteral("outlet_loop"));
    bench.connect(QStringLiteral("B1"), QStringLiteral("B2"));
    bench.connect(QStringLiteral("B2"), QStringLiteral("B3"));
    bench.run(state, 5);
    state.SetItemsProcessed(state.iterations() * 30000);
}
BENCHMARK(BM_ForEach10000)->Unit(benchmark::kMillisecond);

void BM_While1000(benchmark::State& state)
{
    Bench bench;
    bench.add(QStringLiteral("T"), QStringLiteral("bench.trigger"));
    bench.add(QStringLiteral("W"), QStringLiteral("bench.while"));
    bench.add(QStringLiteral("C"), QStringLiteral("bench.count"));
    bench.connect(QStringLiteral("T"), QStringLiteral("W"));
    bench.connect(QStringLiteral("W"), QStringLiteral("C"), QStringLiteral("outlet_loop"));
    bench.run(state, 3);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_While1000)->Unit(benchmark::kMillisecond);

} // namespace
