#pragma once

// Flows of real catalogue nodes run by the real engine with the logic
// executors, on a manual clock and a pool of the test's size.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "engine/workflowengine.h"
#include "model/workflow.h"
#include "nodes/logic/registerlogicexecutors.h"
#include "support/manualclock.h"

#include <memory>

class LogicFlow {
public:
    explicit LogicFlow(int poolThreads = 4)
        : types([](const SystemDependency&) { return true; })
    {
        registerBuiltInNodeTypes(types);
        registerEngineExecutors(executors);
        registerLogicExecutors(executors);
        pool.setMaxThreadCount(poolThreads);
        flow = std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("Logic flow"));
    }

    QUuid add(const QString& name, const QString& typeID, const AnyCodable::Map& config = {})
    {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), typeID, QPointF(), config, name, false);
        Workflow::NodeMap nodes = flow->nodes();
        nodes.insert(node->id(), node);
        flow->setNodes(nodes);
        ids.insert(name, node->id());
        return node->id();
    }

    void connect(const QString& from, const QString& to, const QString& outlet = QStringLiteral("outlet_output"))
    {
        const Connection connection { QUuid::createUuid(), ids.value(from), outlet, ids.value(to),
                                      QStringLiteral("inlet_input") };
        Workflow::ConnectionMap connections = flow->connections();
        connections.insert(connection.id, connection);
        flow->setConnections(connections);
    }

    WorkflowEngine makeEngine()
    {
        return WorkflowEngine(WorkflowEngine::Dependencies { .pool = pool, .loopBreaker = breaker, .types = types,
                                                             .executors = executors, .clock = clock });
    }

    ExecutionRun run(WorkflowEngine& engine, const QString& trigger, const Payload& payload)
    {
        return engine.run({ .flow = flow.get(), .triggerNodeID = ids.value(trigger), .payload = payload });
    }

    ExecutionRun run(const QString& trigger, const Payload& payload)
    {
        WorkflowEngine engine = makeEngine();
        return run(engine, trigger, payload);
    }

    // The output of a node that ran, or an empty payload.
    Payload outputOf(const ExecutionRun& run, const QString& name) const
    {
        return run.nodeResults.value(ids.value(name)).outputPayload.value_or(Payload());
    }
    bool ran(const ExecutionRun& run, const QString& name) const { return run.nodeResults.contains(ids.value(name)); }

    NodeTypeRegistry types;
    NodeExecutorRegistry executors;
    ManualClock clock;
    TriggerLoopBreaker breaker { clock };
    WorkerPool pool;
    std::unique_ptr<Workflow> flow;
    QHash<QString, QUuid> ids;
};
