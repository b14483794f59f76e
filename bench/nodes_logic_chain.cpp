// The logic executors in the real engine: a 100-node chain alternating
// condition, math and template nodes over a 50-key payload, against the same
// chain of pass-through nodes (the engine's own cost); and the arithmetic
// evaluator alone on a 200-token expression.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "platform/wallclock.h"
#include "engine/workflowengine.h"
#include "model/workflow.h"
#include "nodes/logic/arithmeticevaluator.h"
#include "nodes/logic/registerlogicexecutors.h"

#include <benchmark/benchmark.h>

namespace {

struct Chain {
    NodeTypeRegistry types { [](const SystemDependency&) { return true; } };
    NodeExecutorRegistry executors;
    SystemClock clock;
    TriggerLoopBreaker breaker { clock };
    std::unique_ptr<Workflow> flow = std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"));
    QUuid trigger;

    explicit Chain(bool logic)
    {
        registerBuiltInNodeTypes(types);
        registerEngineExecutors(executors);
        registerLogicExecutors(executors);
        Workflow::NodeMap nodes;
        Workflow::ConnectionMap connections;
        auto add = [&](const QString& type, const AnyCodable::Map& config) {
            auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(), config, std::nullopt);
            nodes.insert(node->id(), node);
            return node->id();
        };
        trigger = add(QStringLiteral("trigger.input"), {});
        QUuid previous = trigger;
        QString outlet = QStringLiteral("outlet_output");
        for (int i = 1; i < 100; ++i) {
            QUuid id;
            QString next = QStringLiteral("outlet_output");
            if (!logic) {
                id = add(QStringLiteral("__passthrough"), {});
            } else if (i % 3 == 1) {
                id = add(QStringLiteral("condition.compare"),
                         { { "rules", AnyCodable::List { AnyCodable::Map { { "field", "k7" }, { "operator", "greater_than" }, { "value", "{{k3}}" } },
                                                         AnyCodable::Map { { "field", "name" }, { "operator", "starts_with" }, { "value", "Ada" } } } } });
                next = QStringLiteral("outlet_yes");
            } else if (i % 3 == 2) {
                id = add(QStringLiteral("transformer.math"),
                         { { "expression", "({{k1}} + {{k2}}) * 3 - {{k4}} / 2" }, { "precision", 2 }, { "outputKey", "m" } });
            } else {
                id = add(QStringLiteral("transformer.template"), { { "template", "Dear {{name}}, total {{m}} for {{k9}}" } });
            }
            const Connection connection { QUuid::createUuid(), previous, outlet, id, QStringLiteral("inlet_input") };
            connections.insert(connection.id, connection);
            previous = id;
            outlet = next;
        }
        flow->setNodes(nodes);
        flow->setConnections(connections);
    }

    static Payload payload()
    {
        Payload payload;
        for (int i = 0; i < 49; ++i)
            payload.data.insert(QStringLiteral("k%1").arg(i), PayloadValue::number(i * 1.5));
        payload.data.insert(QStringLiteral("name"), PayloadValue::string(QStringLiteral("Ada Lovelace")));
        return payload;
    }

    void run(benchmark::State& state)
    {
        WorkflowEngine engine(WorkflowEngine::Dependencies { .pool = WorkerPool::shared(), .loopBreaker = breaker,
                                                             .types = types, .executors = executors, .clock = clock });
        const WorkflowSnapshot snapshot = flow->snapshot();
        const Payload input = payload();
        for (auto _ : state) {
            const ExecutionRun run = engine.run(
                { .flow = &snapshot, .triggerNodeID = trigger, .payload = input });
            if (run.status != ExecutionRunStatus::Completed || run.nodeResults.size() != 100) {
                state.SkipWithError("incomplete run");
                break;
            }
            benchmark::DoNotOptimize(run);
        }
        state.SetItemsProcessed(state.iterations() * 100);
    }
};

// Argument 1: condition, math and template nodes; 0: pass-through nodes.
void BM_LogicChain100(benchmark::State& state)
{
    Chain chain(state.range(0) != 0);
    chain.run(state);
}
BENCHMARK(BM_LogicChain100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_Evaluate200Tokens(benchmark::State& state)
{
    // 200 tokens: 25 groups of "( a + b ) * c -" (8 tokens each), the last
    // minus replaced by a plus of one more number keeps it well-formed.
    QString expression;
    for (int i = 0; i < 25; ++i)
        expression += QStringLiteral("(%1.5 + %2) * 3 %3 ").arg(i).arg(i + 2).arg(i == 24 ? "" : "-");
    const auto tokens = ArithmeticEvaluator::tokenize(expression);
    if (!tokens || !ArithmeticEvaluator::evaluate(expression)) {
        state.SkipWithError("expression does not evaluate");
        return;
    }
    state.counters["tokens"] = double(tokens->size());
    for (auto _ : state)
        benchmark::DoNotOptimize(ArithmeticEvaluator::evaluate(expression));
}
BENCHMARK(BM_Evaluate200Tokens)->Unit(benchmark::kMicrosecond);

} // namespace
