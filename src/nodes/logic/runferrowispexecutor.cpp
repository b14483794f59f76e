#include "nodes/logic/runferrowispexecutor.h"

#include "engine/runlauncher.h"

#include "catalog/nodetyperegistry.h"
#include "engine/executioncontext.h"
#include "engine/executionrunsaving.h"
#include "engine/flowresult.h"
#include "engine/invocationbudget.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runferrowisperror.h"
#include "engine/subflowguards.h"
#include "engine/subflowplayback.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "engine/workflowengine.h"
#include "model/jsonobject.h"
#include "model/nodeconfig.h"
#include "model/runferrowispspec.h"
#include "model/uuidtext.h"
#include "model/workflowagenttool.h"
#include "platform/notificationcenter.h"
#include "platform/requiredshared.h"
#include "platform/wallclock.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/runblobfiles.h"
#include "store/workflowstore.h"

#include <QDir>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>

namespace {

const QString kRunBySubflow = QStringLiteral("_runBy:subflow");

// One call that will run.
struct InvocationPlan {
    QString namespace_;
    WorkflowSnapshot target;
    Payload childInput;
    std::optional<QString> warning;
    QUuid subRunToken;
};

// What became of one call, refused at planning or run.
struct InvocationResult {
    QString namespace_;
    QString targetName;
    std::optional<PayloadMap> slot;
    std::optional<RunFerrowispError> error;
    QString status;
    std::optional<Payload> endPayload;
};

// The first entry node that is not disabled, else the first entry node.
std::optional<QUuid> startNode(const WorkflowSnapshot& flow, const NodeTypeRegistry& types)
{
    const QList<QUuid> entries = flow.entryNodeIDs(types);
    for (const QUuid& id : entries) {
        if (const WorkflowNodeData* node = flow.node(id); node && !node->isDisabled)
            return id;
    }
    if (entries.isEmpty())
        return std::nullopt;
    return entries.first();
}

struct ChildInput {
    Payload payload;
    std::optional<QString> warning;
};

ChildInput buildChildInput(RunFerrowispSpec::InputMode mode, const Payload& input, const WorkflowSnapshot& target,
                           const NodeTypeRegistry& types)
{
    switch (mode) {
    case RunFerrowispSpec::InputMode::empty:
        return {};
    case RunFerrowispSpec::InputMode::contract: {
        // The same payload an assistant calling the flow as a tool with
        // these arguments would start it with.
        WorkflowAgentTool::Arguments arguments;
        for (auto it = input.data.cbegin(); it != input.data.cend(); ++it)
            arguments.insert(it.key(), jsonObject(it.value()));
        return {WorkflowAgentTool::payload(arguments, target, types), std::nullopt};
    }
    case RunFerrowispSpec::InputMode::passUpstream:
        break;
    }
    QStringList variables;
    if (const auto start = startNode(target, types)) {
        if (const auto definition = types.definition(target.node(*start)->typeID)) {
            for (const PayloadVariable& variable : definition->outputVariables)
                variables << variable.key;
        }
    }
    Payload defaults;
    QStringList missing;
    for (const QString& key : variables) {
        defaults.data.insert(key, PayloadValue::string(QString()));
        if (!input.data.contains(key))
            missing << key;
    }
    ChildInput child{defaults.merging(input), std::nullopt};
    if (!missing.isEmpty()) {
        child.warning = QStringLiteral("Used ") + target.name + QStringLiteral("'s trigger defaults for ")
                        + missing.join(QStringLiteral(", ")) + QStringLiteral(" \u2014 the calling flow didn't supply ")
                        + (missing.size() == 1 ? QStringLiteral("it") : QStringLiteral("them")) + u'.';
    }
    return child;
}

InvocationResult refused(const QString& namespace_, const QString& targetName, const RunFerrowispError& error)
{
    return {namespace_, targetName, std::nullopt, error, QStringLiteral("failed"), std::nullopt};
}

// Everything one execution's children share.
struct ChildEnvironment {
    Required<const RunFerrowispExecutor::Setup> setup;
    Required<RunLauncher> launcher;
    Required<const NodeExecutorRegistry> registry;
    Required<const NodeTypeRegistry> types;
    Required<WorkerPool> pool;
    SubflowCallStack callStack;
    RequiredShared<InvocationBudget> budget;
    QUuid runNodeID;
    std::optional<QUuid> flowAID;
    QString spillFolder;
};

class ChildRunner {
public:
    ChildRunner(const ChildEnvironment& env, const InvocationPlan& plan, std::stop_source stop)
        : m_env(env), m_plan(plan), m_stop(std::move(stop))
    {
    }

    InvocationResult run()
    {
        const std::optional<QUuid> start = startNode(m_plan.target, *m_env.types);
        RunRequest request;
        request.callStack = m_env.callStack;
        request.invocationBudget = m_env.budget.shared();
        request.stopSource = m_stop;
        if (m_env.flowAID) {
            request.statusHandler = [runNodeID = m_env.runNodeID, flowAID = *m_env.flowAID, source = m_plan.target.id,
                                     token = m_plan.subRunToken](const QUuid& nodeID, const NodeExecutionStatus& status) {
                SubflowPlaybackSink::shared().post({runNodeID, source, token, nodeID, status}, flowAID);
            };
        }
        // A child run is recorded (marked as run by a sub-flow) and announced
        // as it ends, unless the setup keeps child runs out of the history;
        // it has no running record and no entry among the runs in progress.
        RunLauncher::Request child{.snapshot = &m_plan.target, .triggerNodeID = start, .payload = m_plan.childInput};
        child.engineRequest = std::move(request);
        child.engine = WorkflowEngine::Dependencies{.pool = *m_env.pool,
                                                    .loopBreaker = *m_env.setup->loopBreaker,
                                                    .types = *m_env.types,
                                                    .executors = *m_env.registry,
                                                    .clock = *m_env.setup->childClock};
        child.options.registryEntry = RunLauncher::RegistryEntry::None;
        child.options.savePlaceholder = false;
        child.options.announceStart = false;
        child.options.saveFinal = m_env.setup->persistChildRuns;
        child.options.announceFinish = m_env.setup->persistChildRuns;
        child.options.showStatusesOnFlow = false;
        child.options.keepPlaceholderStart = false;
        child.options.startNodeMark = kRunBySubflow;
        child.options.recordName = QStringLiteral("sub-flow run");
        // A run history that cannot be written costs the record (logged by
        // the launcher), not the result.
        const ExecutionRun run = m_env.launcher->run(std::move(child)).run;

        const FlowResult flowResult = resolveFlowResult(run, m_plan.target, *m_env.types);
        PayloadMap slot;
        slot.insert(QStringLiteral("result"), spill(flowResult.value.value_or(PayloadValue::null()),
                                                    QStringLiteral("run-ferrowisp-") + m_plan.namespace_ + QStringLiteral(".blob")));
        const QString status = runStatusWord(run.status);
        slot.insert(QStringLiteral("status"), PayloadValue::string(status));
        if (m_plan.warning)
            slot.insert(QStringLiteral("warning"), PayloadValue::string(*m_plan.warning));

        return {m_plan.namespace_, m_plan.target.name, slot, std::nullopt, status, endPayload(run)};
    }

private:
    // The outputs of the child's last nodes, merged in the order of its node
    // table (a later node wins a key), each value spilled when large.
    Payload endPayload(const ExecutionRun& run)
    {
        Payload merged;
        QSet<QUuid> feedsARunNode;
        for (const Connection& connection : m_plan.target.connections) {
            if (didNodeRun(connection.targetNodeID, run))
                feedsARunNode.insert(connection.sourceNodeID);
        }
        for (auto it = m_plan.target.nodes.cbegin(); it != m_plan.target.nodes.cend(); ++it) {
            if (!didNodeRun(it.key(), run) || feedsARunNode.contains(it.key()))
                continue;
            const auto record = run.nodeResults.constFind(it.key());
            if (record->outputPayload)
                merged = merged.merging(*record->outputPayload);
        }
        Payload spilled = merged;
        for (auto it = merged.data.cbegin(); it != merged.data.cend(); ++it) {
            const PayloadValue value = spill(it.value(), QStringLiteral("run-ferrowisp-") + m_plan.namespace_ + u'.'
                                                             + it.key() + QStringLiteral(".blob"));
            if (value.type() == PayloadValue::Type::BlobRef && it.value().type() != PayloadValue::Type::BlobRef)
                spilled.data.insert(it.key(), value);
        }
        return spilled;
    }

    PayloadValue spill(const PayloadValue& value, const QString& name)
    {
        if (value.type() == PayloadValue::Type::File || value.type() == PayloadValue::Type::BlobRef)
            return value;
        return spillValue(value, kRunBlobSpillLimit, m_env.spillFolder, name, m_names);
    }

    const ChildEnvironment& m_env;
    const InvocationPlan& m_plan;
    std::stop_source m_stop;
    RunBlobNames m_names;
};

// Runs every plan at once on the pool and returns their results in the order
// they finished. The caller's cancellation reaches every child at once; the
// call still waits for all of them.
QList<InvocationResult> runChildren(const ChildEnvironment& env, const std::deque<InvocationPlan>& plans,
                                    ExecutionContext& context, bool& cancelled)
{
    std::vector<std::stop_source> stops(plans.size());
    std::mutex mutex;
    std::condition_variable finished;
    QList<InvocationResult> results;
    std::atomic<bool> sawCancellation = false;

    for (size_t i = 0; i < plans.size(); ++i) {
        env.pool->start([&, i] {
            InvocationResult result;
            try {
                result = ChildRunner(env, plans[i], stops[i]).run();
            } catch (const std::exception& error) {
                // Nothing in a child run throws by design; should it, the
                // call still ends with every child accounted for.
                result = {plans[i].namespace_, plans[i].target.name, std::nullopt, std::nullopt,
                          QStringLiteral("failed"), std::nullopt};
                qWarning("Child run of %s failed: %s", qUtf8Printable(plans[i].target.name), error.what());
            }
            std::lock_guard lock(mutex);
            results.append(std::move(result));
            finished.notify_all();
        });
    }
    {
        // Registered after the children exist; runs at once when the caller
        // is already cancelled.
        std::stop_callback onCancel(context.stopToken(), [&] {
            sawCancellation = true;
            for (std::stop_source& stop : stops)
                stop.request_stop();
        });
        WorkerPool::blocking([&] {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return size_t(results.size()) == plans.size(); });
        });
    }
    cancelled = sawCancellation;
    return results;
}

NodeOutput buildOutput(const RunFerrowispSpec& spec, const QList<InvocationResult>& results, bool cancelled,
                       bool stopOnError, const Payload& input)
{
    if (stopOnError) {
        for (const InvocationResult& result : results) {
            if (result.error)
                throw *result.error;
        }
    }
    Payload done;
    const InvocationResult* single = spec.invocations.size() == 1 && !results.isEmpty() ? &results.first() : nullptr;
    if (single && single->status == QStringLiteral("completed") && !single->error && single->endPayload) {
        done = *single->endPayload;
        if (single->slot && single->slot->contains(QStringLiteral("warning")))
            done.data.insert(QStringLiteral("warning"), single->slot->value(QStringLiteral("warning")));
    } else {
        QHash<QString, const InvocationResult*> byNamespace;
        for (const InvocationResult& result : results) {
            if (!byNamespace.contains(result.namespace_))
                byNamespace.insert(result.namespace_, &result);
        }
        PayloadList ranFlows;
        for (const RunFerrowispSpec::Invocation& invocation : spec.invocations) {
            const InvocationResult* result = byNamespace.value(invocation.namespace_);
            if (!result)
                continue;
            PayloadMap entry;
            if (result->slot) {
                entry = *result->slot;
            } else {
                entry.insert(QStringLiteral("status"), PayloadValue::string(result->status));
                if (result->error)
                    entry.insert(QStringLiteral("error"), PayloadValue::string(result->error->errorDescription()));
            }
            done.data.insert(invocation.namespace_, PayloadValue::json(entry));
            ranFlows.append(PayloadValue::json({{QStringLiteral("namespace"), PayloadValue::string(invocation.namespace_)},
                                                {QStringLiteral("name"), PayloadValue::string(result->targetName)},
                                                {QStringLiteral("status"), PayloadValue::string(result->status)}}));
        }
        done.data.insert(QStringLiteral("ranFlows"), PayloadValue::array(ranFlows));
    }
    if (cancelled)
        done.data.insert(QStringLiteral("warning"), PayloadValue::string(RunFerrowispExecutor::cancellationWarning()));
    return NodeOutput::routed({{QStringLiteral("outlet_done"), done}, {QStringLiteral("outlet_passthrough"), input}});
}

} // namespace

RunFerrowispExecutor::RunFerrowispExecutor(Setup setup)
    : m_setup(std::move(setup)),
      m_launcher(std::make_unique<RunLauncher>(RunLauncher::Dependencies{
          .runs = *m_setup.runStore,
          .notifications = *m_setup.notifications,
          // Each execution names its children's pool (its own).
          .engine = {.pool = m_setup.pool ? *m_setup.pool : WorkerPool::shared(),
                     .loopBreaker = *m_setup.loopBreaker,
                     .types = *m_setup.types,
                     .executors = *m_setup.childExecutors,
                     .clock = *m_setup.childClock},
      }))
{
}

RunFerrowispExecutor::~RunFerrowispExecutor() = default;

std::shared_ptr<RunFerrowispExecutor> RunFerrowispExecutor::makeDefault(const NodeExecutorRegistry& executors)
{
    Setup setup{
        .flowLookup = [](const QList<QUuid>& ids) {
            // A store of its own each time, so children always run the flows
            // as last saved.
            WorkflowStore store(DatabaseManager::shared());
            auto flows = store.snapshots(ids);
            if (!flows)
                throw std::runtime_error(flows.error().errorDescription().toStdString());
            return *flows;
        },
        .spillDirectory = ExecutionStore::defaultChildSpillRoot(),
        .childExecutors = executors,
        .runStore = ExecutionStore::shared(),
        .notifications = NotificationCenter::defaultCenter(),
        .types = NodeTypeRegistry::shared(),
        .loopBreaker = TriggerLoopBreaker::shared(),
        .childClock = SystemClock::shared(),
        .persistChildRuns = true,
    };
    return std::make_shared<RunFerrowispExecutor>(std::move(setup));
}

QString RunFerrowispExecutor::cancellationWarning()
{
    return QStringLiteral("Run Ferrowisp was cancelled; some child flows may not have completed.");
}

NodeOutput RunFerrowispExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(node.config);
    if (spec.invocations.isEmpty())
        throw RunFerrowispError::noTargets();
    const bool stopOnError = nodeconfig::text(node.config, QStringLiteral("onError")) != QStringLiteral("continue");
    // Only the flows the call names are read, by their ids, all before any
    // call is planned (flows that cannot be read fail the node before
    // anything ran); the map keeps the addresses of flows already read while
    // others are added.
    std::map<QUuid, std::optional<WorkflowSnapshot>> flows;
    auto readFlows = [&](const QList<QUuid>& ids) {
        QList<QUuid> unread;
        for (const QUuid& id : ids) {
            if (!flows.contains(id) && !unread.contains(id))
                unread << id;
        }
        if (unread.isEmpty())
            return;
        QList<WorkflowSnapshot> found = m_setup.flowLookup(unread);
        for (const QUuid& id : std::as_const(unread))
            flows.emplace(id, std::nullopt);
        for (WorkflowSnapshot& flow : found) {
            if (const auto slot = flows.find(flow.id); slot != flows.end() && !slot->second)
                slot->second = std::move(flow);
        }
    };
    auto flowNamed = [&](const QUuid& id) -> const WorkflowSnapshot* {
        readFlows({id});
        const std::optional<WorkflowSnapshot>& flow = flows.at(id);
        return flow ? &*flow : nullptr;
    };
    QList<QUuid> targets;
    for (const RunFerrowispSpec::Invocation& invocation : spec.invocations)
        targets << invocation.workflowID;
    readFlows(targets);
    std::shared_ptr<InvocationBudget> budget = context.invocationBudget();
    if (!budget)
        budget = InvocationBudget::make();
    const NodeTypeRegistry& types = *m_setup.types;
    const SubflowCallStack& callStack = context.callStack();

    // Plans live in a deque: the children read them in place while they run.
    std::deque<InvocationPlan> plans;
    QList<InvocationResult> results;
    for (const RunFerrowispSpec::Invocation& invocation : spec.invocations) {
        const QString& ns = invocation.namespace_;
        if (context.isCancelled()) {
            results.append({ns, ns, std::nullopt, std::nullopt, QStringLiteral("cancelled"), std::nullopt});
            continue;
        }
        const WorkflowSnapshot* target = flowNamed(invocation.workflowID);
        if (!target) {
            results.append(refused(ns, ns, RunFerrowispError::targetMissing(uuidText(invocation.workflowID))));
            continue;
        }
        const auto allowed = checkSubflowCall(callStack, target->id, target->name, [&](const QUuid& id) {
            const WorkflowSnapshot* flow = flowNamed(id);
            return flow ? std::optional<QString>(flow->name) : std::nullopt;
        });
        if (!allowed) {
            results.append(refused(ns, target->name, allowed.error()));
            continue;
        }
        if (target->entryNodeIDs(types).isEmpty()) {
            results.append(refused(ns, target->name, RunFerrowispError::noEntryTrigger(target->name)));
            continue;
        }
        if (!budget->tryConsume()) {
            results.append(refused(ns, target->name, RunFerrowispError::invocationBudgetExceeded()));
            continue;
        }
        ChildInput child = buildChildInput(spec.inputMode, input, *target, types);
        plans.push_back({ns, *target, std::move(child.payload), std::move(child.warning), QUuid::createUuid()});
    }

    bool cancelled = false;
    if (!plans.empty()) {
        WorkerPool* pool = m_setup.pool ? m_setup.pool.get() : WorkerPool::currentPool();
        const ChildEnvironment env{
            m_setup,
            *m_launcher,
            *m_setup.childExecutors,
            types,
            pool ? *pool : WorkerPool::shared(),
            callStack,
            budget,
            node.id,
            context.workflowID(),
            // One folder per execution inside the calling run's own: a later
            // run (or another pass of a loop) never overwrites files that an
            // earlier record points to.
            QDir(QDir(m_setup.spillDirectory).filePath(uuidText(context.runID()))).filePath(uuidText(QUuid::createUuid())),
        };
        results.append(runChildren(env, plans, context, cancelled));
    }
    return buildOutput(spec, results, cancelled, stopOnError, input);
}
