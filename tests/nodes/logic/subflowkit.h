#pragma once

// Flows that call flows: a catalogue of the built-in types plus a few test
// types, test executors, the real sub-flow executor and the real engine on a
// pool of the test's size. Saved flows are plain values the kit hands to the
// executor; child runs go to a recording store unless a test gives another.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/executionerror.h"
#include "engine/executionrunsaving.h"
#include "engine/liveexecutioncontext.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "engine/workflowengine.h"
#include "model/uuidtext.h"
#include "nodes/logic/runferrowispexecutor.h"
#include "platform/notificationcenter.h"
#include "support/manualclock.h"

#include <QSet>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Keeps every run it is given.
class RecordingRunStore final : public ExecutionRunSaving {
public:
    std::expected<void, QString> saveRun(const ExecutionRun& run) override
    {
        std::lock_guard lock(m_mutex);
        m_runs.append(run);
        return {};
    }
    QList<ExecutionRun> runs() const
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    mutable std::mutex m_mutex;
    QList<ExecutionRun> m_runs;
};

// Named gates that test executors wait at until the test opens them (or the
// run is stopped); the test can wait until a number of executors arrived.
class Gates {
public:
    // Waits at `name`; false when the run was stopped first.
    bool pass(const QString& name, std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_changed.notify_all();
        return m_changed.wait(lock, stop, [&] { return m_open.contains(name); });
    }
    void open(const QString& name)
    {
        std::lock_guard lock(m_mutex);
        m_open.insert(name);
        m_changed.notify_all();
    }
    // True once `count` executors arrived; the bound only keeps a broken
    // build from hanging, no test relies on time passing.
    bool waitForArrivals(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] { return m_arrived >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    QSet<QString> m_open;
    int m_arrived = 0;
};

class FlowBuilder {
public:
    explicit FlowBuilder(const QString& name)
    {
        flow.id = QUuid::createUuid();
        flow.name = name;
    }
    FlowBuilder& node(const QString& name, const QString& typeID, const AnyCodable::Map& config = {},
                      bool disabled = false)
    {
        WorkflowNodeData data;
        data.id = QUuid::createUuid();
        data.typeID = typeID;
        data.config = config;
        data.customName = name;
        data.isDisabled = disabled;
        flow.nodes.insert(data.id, data);
        ids.insert(name, data.id);
        return *this;
    }
    FlowBuilder& edge(const QString& from, const QString& to, const QString& outlet = QStringLiteral("outlet_out"))
    {
        const Connection c{QUuid::createUuid(), ids.value(from), outlet, ids.value(to), QStringLiteral("inlet_in")};
        flow.connections.insert(c.id, c);
        return *this;
    }
    QUuid id(const QString& name) const { return ids.value(name); }

    WorkflowSnapshot flow;
    QHash<QString, QUuid> ids;
};

struct Call {
    QUuid workflowID;
    QString namespace_;
};

// The configuration of a sub-flow node.
inline AnyCodable::Map runSpec(const QList<Call>& calls, const QString& inputMode = QStringLiteral("passUpstream"),
                               const AnyCodable& onError = AnyCodable())
{
    AnyCodable::List invocations;
    for (const Call& call : calls) {
        invocations.append(AnyCodable::Map{{"workflowID", uuidText(call.workflowID)}, {"namespace", call.namespace_}});
    }
    AnyCodable::Map config{{"runSpec", AnyCodable::Map{{"inputMode", inputMode}, {"invocations", invocations}}}};
    if (!onError.isNull())
        config.insert("onError", onError);
    return config;
}

class SubflowKit {
public:
    explicit SubflowKit(int poolThreads = 4)
        : types([](const SystemDependency&) { return true; })
    {
        pool.setMaxThreadCount(poolThreads);
        registerBuiltInNodeTypes(types);
        defineTypes();
        registerEngineExecutors(*executors);
        defineExecutors();
        useExecutor(setup());
    }

    RunFerrowispExecutor::Setup setup()
    {
        // The registry owns the executor, so the executor must not own it.
        return RunFerrowispExecutor::Setup{
            .flowLookup = [this](const QList<QUuid>& ids) {
                std::lock_guard lock(m_mutex);
                ++providerCalls;
                QList<WorkflowSnapshot> found;
                for (const WorkflowSnapshot& flow : flows) {
                    if (ids.contains(flow.id))
                        found << flow;
                }
                return found;
            },
            .spillDirectory = spill.path(),
            .childExecutors = *executors,
            .runStore = store,
            .notifications = notifications,
            .types = types,
            .loopBreaker = breaker,
            .childClock = clock,
            .pool = pool,
        };
    }
    void useExecutor(RunFerrowispExecutor::Setup s)
    {
        executors->registerExecutor("action.run_ferrowisp", std::make_shared<RunFerrowispExecutor>(std::move(s)));
    }

    void save(const FlowBuilder& builder)
    {
        std::lock_guard lock(m_mutex);
        flows.append(builder.flow);
    }

    WorkflowEngine makeEngine()
    {
        return WorkflowEngine(WorkflowEngine::Dependencies{
            .pool = pool, .loopBreaker = breaker, .types = types, .executors = *executors, .clock = clock});
    }

    ExecutionRun run(const FlowBuilder& builder, const QString& trigger, const Payload& payload = {})
    {
        WorkflowEngine engine = makeEngine();
        return engine.run({.flow = &builder.flow, .triggerNodeID = builder.id(trigger), .payload = payload});
    }

    // Runs the sub-flow node alone, as the engine would inside a run of
    // `caller` whose call chain is `stack`.
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, const QList<QUuid>& stack = {},
                       std::shared_ptr<InvocationBudget> budget = InvocationBudget::make(),
                       std::optional<QUuid> caller = std::nullopt)
    {
        LiveExecutionContext context = makeContext(stack, budget, caller);
        return executor().execute(node, input, context);
    }

    LiveExecutionContext makeContext(const QList<QUuid>& stack, std::shared_ptr<InvocationBudget> budget,
                                     std::optional<QUuid> caller = std::nullopt)
    {
        return LiveExecutionContext(LiveExecutionContext::Setup{caller, QUuid::createUuid(), SubflowCallStack{stack},
                                                                std::move(budget), {}, {}, {}, clock, false});
    }

    NodeExecutor& executor() { return *executors->executor("action.run_ferrowisp"); }

    static WorkflowNodeData subflowNode(const AnyCodable::Map& config)
    {
        WorkflowNodeData data;
        data.id = QUuid::createUuid();
        data.typeID = "action.run_ferrowisp";
        data.config = config;
        data.customName = QStringLiteral("Run");
        return data;
    }

    NodeTypeRegistry types;
    std::shared_ptr<NodeExecutorRegistry> executors = std::make_shared<NodeExecutorRegistry>();
    ManualClock clock;
    TriggerLoopBreaker breaker{clock};
    WorkerPool pool;
    QTemporaryDir spill;
    RecordingRunStore store;
    NotificationCenter notifications;
    Gates gates;
    QList<WorkflowSnapshot> flows;
    int providerCalls = 0;

private:
    void define(const QString& id, NodeCategory category, const QStringList& outputs = {})
    {
        NodeTypeDefinition definition;
        definition.id = id;
        definition.category = category;
        definition.name = id;
        for (const QString& key : outputs)
            definition.outputVariables.append({key, key});
        types.registerDefinition(definition);
    }

    using Body = std::function<NodeOutput(const WorkflowNodeData&, const Payload&, ExecutionContext&)>;

    class BodyExecutor final : public NodeExecutor {
    public:
        explicit BodyExecutor(Body body) : m_body(std::move(body)) { }
        NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override
        {
            return m_body(node, input, context);
        }

    private:
        Body m_body;
    };

    void set(const QString& typeID, Body body)
    {
        executors->registerExecutor(typeID, std::make_shared<BodyExecutor>(std::move(body)));
    }

    void defineTypes()
    {
        define("test.trigger", NodeCategory::Trigger, {"path", "name"});
        define("test.echo", NodeCategory::Action);
        define("test.answer", NodeCategory::Action);
        define("test.fail", NodeCategory::Action);
        define("test.gate", NodeCategory::Action);
        define("test.sized", NodeCategory::Action);
    }

    void defineExecutors()
    {
        set("test.echo", [](const WorkflowNodeData&, const Payload& input, ExecutionContext&) {
            return NodeOutput::payload(input);
        });
        // "result" is the configured value, or the input's "x".
        set("test.answer", [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) {
            const PayloadValue value = node.config.contains("value")
                                           ? PayloadValue::string(node.config.value("value").stringValue().value_or(""))
                                           : input.data.value("x");
            return NodeOutput::payload(Payload({{"result", value}, {"from", PayloadValue::string(*node.customName)}}));
        });
        set("test.fail", [](const WorkflowNodeData&, const Payload&, ExecutionContext&) -> NodeOutput {
            throw ExecutionError::scriptFailed(1, "child broke");
        });
        set("test.gate", [this](const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) {
            // Waits like any node that waits on others: with its pool slot given back.
            const bool passed = WorkerPool::blocking([&] {
                return gates.pass(node.config.value("gate").stringValue().value_or(""), context.stopToken());
            });
            if (!passed)
                throw ExecutionError::cancelled();
            return NodeOutput::payload(input.merging(Payload({{"passed", PayloadValue::string(*node.customName)}})));
        });
        // "body" and "result": texts whose stored JSON form is `size` bytes
        // long; "path" a long file path.
        set("test.sized", [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) {
            const int size = int(node.config.value("size").doubleValue().value_or(100));
            const int overhead = int(PayloadValue::string(QString()).encodedJson()->size());
            const QString letter = input.data.value("letter").stringValue().value_or("b");
            const QString text(size - overhead, letter.at(0));
            return NodeOutput::payload(Payload({{"body", PayloadValue::string(text)},
                                                {"path", PayloadValue::file("/tmp/" + QString(70000, u'p'))},
                                                {"result", PayloadValue::string(text)}}));
        });
    }

    std::mutex m_mutex;
};
