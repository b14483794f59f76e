#pragma once

// Small test executors and a flow builder for engine tests: flows are built
// as real Workflow objects over a catalogue of test node types, run by the
// real engine on a pool the test chooses, with a manual clock.

#include "catalog/nodetyperegistry.h"
#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "engine/nodeexecutor.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workflowengine.h"
#include "model/workflow.h"
#include "support/manualclock.h"

#include <QCoreApplication>
#include "engine/workerpool.h"

#include <functional>
#include <memory>
#include <mutex>

// An executor made of a function.
class FunctionExecutor final : public NodeExecutor {
public:
    using Body = std::function<NodeOutput(const WorkflowNodeData&, const Payload&, ExecutionContext&)>;
    explicit FunctionExecutor(Body body) : m_body(std::move(body)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override
    {
        return m_body(node, input, context);
    }

private:
    Body m_body;
};

// A node configuration from its entries.
inline AnyCodable::Map config(std::initializer_list<std::pair<QString, AnyCodable>> entries)
{
    AnyCodable::Map map;
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

inline QString nameOf(const WorkflowNodeData& node)
{
    return node.customName.value_or(node.typeID);
}

inline QString configText(const WorkflowNodeData& node, const QString& key, const QString& fallback = {})
{
    return node.config.value(key).stringValue().value_or(fallback);
}

inline double configNumber(const WorkflowNodeData& node, const QString& key, double fallback = 0)
{
    return node.config.value(key).doubleValue().value_or(fallback);
}

// Everything the engine told its handlers, from any thread.
class RunRecorder {
public:
    WorkflowEngine::StatusHandler statusHandler()
    {
        return [this](const QUuid& id, const NodeExecutionStatus& status) {
            std::lock_guard lock(m_mutex);
            m_statuses.append({ id, status });
        };
    }
    WorkflowEngine::RecordHandler recordHandler()
    {
        return [this](const NodeExecutionRecord& record) {
            std::lock_guard lock(m_mutex);
            m_records.append(record);
        };
    }
    QList<NodeExecutionStatus> statusesOf(const QUuid& id) const
    {
        std::lock_guard lock(m_mutex);
        QList<NodeExecutionStatus> found;
        for (const auto& [node, status] : m_statuses) {
            if (node == id)
                found.append(status);
        }
        return found;
    }
    // The kinds a node was reported with, as one text: "running success".
    QString kindsOf(const QUuid& id) const
    {
        static const char* const names[] = { "idle", "incoming", "running", "success", "skipped", "disabled", "failed", "deadEnd" };
        QStringList words;
        for (const NodeExecutionStatus& status : statusesOf(id))
            words << QString::fromLatin1(names[int(status.kind())]);
        return words.join(u' ');
    }
    int statusCount() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_statuses.size());
    }
    QList<NodeExecutionRecord> records() const
    {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    QList<QPair<QUuid, NodeExecutionStatus>> m_statuses;
    QList<NodeExecutionRecord> m_records;
};

// A test catalogue, executors for it and a flow under construction.
class FlowKit {
public:
    explicit FlowKit(int poolThreads = 4)
    {
        pool.setMaxThreadCount(poolThreads);
        defineTypes();
        registerEngineExecutors(executors);
        defineExecutors();
        flow = std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("Test flow"));
    }

    QUuid add(const QString& name, const QString& typeID, const AnyCodable::Map& config = {}, bool disabled = false)
    {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), typeID, QPointF(), config, name, disabled);
        Workflow::NodeMap nodes = flow->nodes();
        nodes.insert(node->id(), node);
        flow->setNodes(nodes);
        ids.insert(name, node->id());
        return node->id();
    }

    // Joins two nodes; refuses nothing (cycles included), as a stored flow may hold anything.
    QUuid connect(const QString& from, const QString& to, const QString& outlet = QStringLiteral("outlet_out"))
    {
        Connection connection { QUuid::createUuid(), ids.value(from, QUuid::createUuid()), outlet,
                                ids.value(to, QUuid::createUuid()), QStringLiteral("inlet_in") };
        Workflow::ConnectionMap connections = flow->connections();
        connections.insert(connection.id, connection);
        flow->setConnections(connections);
        return connection.id;
    }

    QUuid id(const QString& name) const { return ids.value(name); }

    WorkflowEngine makeEngine()
    {
        return makeEngine(executors);
    }

    // An engine of this kit's pool, guards and catalogue over other executors.
    WorkflowEngine makeEngine(const NodeExecutorRegistry& runWith, ExecutionRunSaving* saver = nullptr)
    {
        return WorkflowEngine(WorkflowEngine::Dependencies { .pool = pool, .loopBreaker = breaker, .types = types,
                                                             .executors = runWith, .clock = clock, .saver = saver });
    }

    ExecutionRun run(const std::optional<QString>& trigger, const Payload& payload = {}, bool paced = false)
    {
        WorkflowEngine engine = makeEngine();
        return run(engine, trigger, payload, paced);
    }

    ExecutionRun run(WorkflowEngine& engine, const std::optional<QString>& trigger, const Payload& payload = {},
                     bool paced = false)
    {
        std::optional<QUuid> triggerID;
        if (trigger)
            triggerID = ids.value(*trigger, QUuid::createUuid());
        return engine.run({ .flow = flow.get(), .triggerNodeID = triggerID, .payload = payload, .paced = paced,
                            .statusHandler = recorder.statusHandler(),
                            .recordHandler = recorder.recordHandler(), .logHandler = logHandler });
    }

    void setExecutor(const QString& typeID, FunctionExecutor::Body body)
    {
        executors.registerExecutor(typeID, std::make_shared<FunctionExecutor>(std::move(body)));
    }

    NodeTypeRegistry types;
    NodeExecutorRegistry executors;
    ManualClock clock;
    TriggerLoopBreaker breaker { clock };
    WorkerPool pool;
    RunRecorder recorder;
    WorkflowEngine::LogHandler logHandler;
    std::unique_ptr<Workflow> flow;
    QHash<QString, QUuid> ids;

private:
    static PortDefinition outlet(const QString& id, const QString& label)
    {
        PortDefinition port;
        port.id = id;
        port.label = label;
        port.direction = PortDirection::Outlet;
        return port;
    }

    void define(const QString& id, NodeCategory category, QList<PortDefinition> outlets = {},
                std::optional<QString> passthrough = std::nullopt)
    {
        NodeTypeDefinition definition;
        definition.id = id;
        definition.category = category;
        definition.name = id;
        definition.ports = outlets;
        definition.passthroughOutletID = passthrough;
        types.registerDefinition(definition);
    }

    void defineTypes()
    {
        define("test.trigger", NodeCategory::Trigger, { outlet("outlet_out", "Out") });
        define("test.step", NodeCategory::Action, { outlet("outlet_out", "Out") });
        define("test.branch", NodeCategory::Condition, { outlet("outlet_yes", "Yes"), outlet("outlet_no", "No") },
               QStringLiteral("outlet_yes"));
        define("test.items", NodeCategory::Transformer, { outlet("outlet_loop", "Loop"), outlet("outlet_done", "Done") },
               QStringLiteral("outlet_done"));
        define("test.while", NodeCategory::Transformer, { outlet("outlet_loop", "Loop"), outlet("outlet_done", "Done") },
               QStringLiteral("outlet_done"));
        define("test.other", NodeCategory::Action, { outlet("outlet_other", "Other") }, QStringLiteral("outlet_other"));
        define("test.ghost", NodeCategory::Action, {}, QStringLiteral("outlet_done"));
    }

    void defineExecutors()
    {
        // Adds its own name as a key and says who ran last.
        setExecutor("test.step", [](const WorkflowNodeData& node, const Payload&, ExecutionContext&) {
            return NodeOutput::payload(Payload({ { nameOf(node), PayloadValue::string("ran") },
                                                 { "last", PayloadValue::string(nameOf(node)) } }));
        });
        setExecutor("test.fail", [](const WorkflowNodeData&, const Payload&, ExecutionContext&) -> NodeOutput {
            throw ExecutionError::scriptFailed(1, QStringLiteral("boom"));
        });
        // Takes the outlet named by "take", or by the payload's "take" when set.
        setExecutor("test.branch", [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) {
            QString take = configText(node, "take", "yes");
            if (const auto value = input.data.value("take").stringValue())
                take = *value;
            return NodeOutput::branch(take, Payload({ { "branched", PayloadValue::string(take) } }));
        });
        setExecutor("test.route", [](const WorkflowNodeData&, const Payload&, ExecutionContext&) {
            return NodeOutput::routed({ { "outlet_a", Payload({ { "route", PayloadValue::string("a") } }) } });
        });
        // "count" items, each {"item": i}.
        setExecutor("test.items", [](const WorkflowNodeData& node, const Payload&, ExecutionContext&) {
            QList<Payload> items;
            for (int i = 0; i < int(configNumber(node, "count")); ++i)
                items.append(Payload({ { "item", PayloadValue::number(i) } }));
            return NodeOutput::forEach(items);
        });
        setExecutor("test.scalar", [](const WorkflowNodeData& node, const Payload&, ExecutionContext&) {
            QList<Payload> items;
            for (int i = 0; i < int(configNumber(node, "count")); ++i)
                items.append(Payload({ { "file", PayloadValue::number(i) } }));
            return NodeOutput::forEachWithScalar(items, "outlet_summary",
                                                 Payload({ { "summary", PayloadValue::boolean(true) } }), "outlet_file");
        });
        // Loops until "done" is true, at most "max" times.
        setExecutor("test.while", [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) {
            return NodeOutput::whileLoop(input, WhileCondition { "done", "true", WhileConditionMode::until,
                                                                 std::int64_t(configNumber(node, "max", 20)) });
        });
        // Counts "n" up and sets "done" once it reaches "doneAt" (never when absent).
        setExecutor("test.count", [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) {
            const double n = input.data.value("n").doubleValue().value_or(0) + 1;
            const double doneAt = configNumber(node, "doneAt", -1);
            return NodeOutput::payload(Payload({ { "n", PayloadValue::number(n) },
                                                 { "done", PayloadValue::boolean(doneAt > 0 && n >= doneAt) } }));
        });
        // Fails when the payload's "item" equals "failAt".
        setExecutor("test.failat", [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) -> NodeOutput {
            if (input.data.value("item").doubleValue() == configNumber(node, "failAt", -1))
                throw ExecutionError::scriptFailed(3, QStringLiteral("item failed"));
            return NodeOutput::payload(Payload({ { nameOf(node), PayloadValue::string("ran") } }));
        });
    }
};
