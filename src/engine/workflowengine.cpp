#include "engine/workflowengine.h"

#include "catalog/nodetyperegistry.h"
#include "engine/executionrunsaving.h"
#include "engine/internal/enginerun.h"
#include "engine/internal/rungraph.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/wallclock.h"
#include "engine/workerpool.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPromise>

namespace {
Q_LOGGING_CATEGORY(lcEngine, "com.ferrowisps.app.engine")

bool anyUntoleratedFailure(const ExecutionRun& run, const QSet<QUuid>& tolerated)
{
    for (auto it = run.nodeResults.cbegin(); it != run.nodeResults.cend(); ++it) {
        if (it->status.is(NodeExecutionStatus::Kind::failed) && !tolerated.contains(it.key()))
            return true;
    }
    return false;
}
} // namespace

WorkflowEngine::WorkflowEngine() : WorkflowEngine(Dependencies {}) { }

WorkflowEngine::WorkflowEngine(Dependencies dependencies) : m_dependencies(dependencies)
{
    if (!m_dependencies.pool)
        m_dependencies.pool = &WorkerPool::shared();
    if (!m_dependencies.types)
        m_dependencies.types = &NodeTypeRegistry::shared();
    if (!m_dependencies.loopBreaker)
        m_dependencies.loopBreaker = &TriggerLoopBreaker::shared();
}

WorkflowEngine::~WorkflowEngine() = default;

ExecutionRun WorkflowEngine::run(const Workflow& workflow, const std::optional<QUuid>& triggerNodeID,
                                 const Payload& payload, bool paced, const NodeExecutorRegistry& registry,
                                 const WallClock& clock, const SubflowCallStack& callStack,
                                 std::shared_ptr<InvocationBudget> invocationBudget, StatusHandler statusHandler,
                                 RecordHandler recordHandler, LogHandler logHandler)
{
    return run(RunGraph::fromWorkflow(workflow, *m_dependencies.types), triggerNodeID, payload, paced, registry, clock, callStack,
               std::move(invocationBudget), std::move(statusHandler), std::move(recordHandler), std::move(logHandler));
}

ExecutionRun WorkflowEngine::run(const WorkflowSnapshot& workflow, const std::optional<QUuid>& triggerNodeID,
                                 const Payload& payload, bool paced, const NodeExecutorRegistry& registry,
                                 const WallClock& clock, const SubflowCallStack& callStack,
                                 std::shared_ptr<InvocationBudget> invocationBudget, StatusHandler statusHandler,
                                 RecordHandler recordHandler, LogHandler logHandler)
{
    return run(RunGraph::fromSnapshot(workflow, *m_dependencies.types), triggerNodeID, payload, paced, registry, clock,
               callStack, std::move(invocationBudget), std::move(statusHandler), std::move(recordHandler),
               std::move(logHandler));
}

ExecutionRun WorkflowEngine::run(std::shared_ptr<const RunGraph> graph, const std::optional<QUuid>& triggerNodeID,
                                 const Payload& payload, bool paced, const NodeExecutorRegistry& registry,
                                 const WallClock& clock, const SubflowCallStack& callStack,
                                 std::shared_ptr<InvocationBudget> invocationBudget, StatusHandler statusHandler,
                                 RecordHandler recordHandler, LogHandler logHandler)
{
    ExecutionRun run = ExecutionRun::started(graph->workflowID, clock.now());
    const int depth = callStack.depth();

    // Card annotations go to the live nodes on their own thread; nobody waits.
    LiveExecutionContext::AnnotationHandler annotate = [graph](const QUuid& nodeID, const std::optional<QString>& text) {
        const int index = graph->index(nodeID);
        if (index < 0)
            return;
        // The live node is only looked at on the main thread: here it may be
        // deleted at any moment, so it must not serve as the call's context.
        // A picture taken from a plain value has no live nodes at all.
        QPointer<WorkflowNode> node = graph->nodes[size_t(index)].original;
        QCoreApplication* main = QCoreApplication::instance();
        if (node.isNull() || !main)
            return;
        QMetaObject::invokeMethod(main, [node, text] {
            if (node)
                node->setExecutionAnnotation(text);
        }, Qt::QueuedConnection);
    };
    auto context = std::make_shared<LiveExecutionContext>(LiveExecutionContext::Setup {
        graph->workflowID, run.id, callStack.appending(graph->workflowID),
        invocationBudget ? std::move(invocationBudget) : InvocationBudget::make(), std::move(statusHandler),
        std::move(logHandler), std::move(annotate), &clock, paced });
    {
        std::lock_guard lock(m_mutex);
        m_context = context;
    }

    if (!graph->layers) {
        run.status = ExecutionRunStatus::Failed;
        run.endTime = clock.now();
        qCWarning(lcEngine) << "Flow" << graph->workflowName << "was not run: its connections form a cycle";
        return run;
    }

    auto finish = [&](ExecutionRun& finished, const QSet<QUuid>& tolerated) {
        if (finished.status == ExecutionRunStatus::Running)
            finished.status = anyUntoleratedFailure(finished, tolerated) ? ExecutionRunStatus::Failed
                                                                         : ExecutionRunStatus::Completed;
        finished.endTime = clock.now();
        if (depth == 0)
            m_dependencies.loopBreaker->recordCompletion(graph->workflowID);
        if (m_dependencies.saver) {
            if (auto saved = m_dependencies.saver->saveRun(finished); !saved)
                qCWarning(lcEngine) << "Run" << uuidText(finished.id) << "could not be saved:" << saved.error();
        }
    };

    if (triggerNodeID && graph->index(*triggerNodeID) < 0) {
        // A trigger that is not part of the flow would silently run nothing
        // and look like success; say what went wrong instead.
        const QString text = QStringLiteral("The flow \u201C%1\u201D has no node %2 to start from.")
                                 .arg(graph->workflowName, uuidText(*triggerNodeID));
        qCWarning(lcEngine).noquote() << text;
        context->log(LogLine { clock.now().toString(Qt::ISODateWithMs), QStringLiteral("system"), QColor(Qt::red),
                               LogLine::LogLevel::Error, text });
        run.status = ExecutionRunStatus::Failed;
        finish(run, {});
        return run;
    }

    StepEnvironment environment;
    environment.registry = &registry;
    environment.clock = &clock;
    environment.context = context.get();
    environment.paced = paced;
    environment.recordHandler = std::move(recordHandler);
    EngineRun engineRun(graph, std::move(environment), *m_dependencies.pool);
    engineRun.execute(run, triggerNodeID, payload);
    finish(run, engineRun.toleratedFailures);
    return run;
}

QFuture<ExecutionRun> WorkflowEngine::start(const Workflow& workflow, const std::optional<QUuid>& triggerNodeID,
                                            const Payload& payload, bool paced, const NodeExecutorRegistry& registry,
                                            const WallClock& clock, const SubflowCallStack& callStack,
                                            std::shared_ptr<InvocationBudget> invocationBudget,
                                            StatusHandler statusHandler, RecordHandler recordHandler,
                                            LogHandler logHandler)
{
    auto promise = std::make_shared<QPromise<ExecutionRun>>();
    QFuture<ExecutionRun> future = promise->future();
    promise->start();
    std::shared_ptr<const RunGraph> graph = RunGraph::fromWorkflow(workflow, *m_dependencies.types);
    m_dependencies.pool->start([=, this, &registry, &clock]() mutable {
        promise->addResult(run(graph, triggerNodeID, payload, paced, registry, clock, callStack,
                               std::move(invocationBudget), std::move(statusHandler), std::move(recordHandler),
                               std::move(logHandler)));
        promise->finish();
    });
    return future;
}

void WorkflowEngine::cancel()
{
    std::shared_ptr<LiveExecutionContext> context;
    {
        std::lock_guard lock(m_mutex);
        context = m_context;
    }
    if (context)
        context->cancel();
}

std::shared_ptr<LiveExecutionContext> WorkflowEngine::context() const
{
    std::lock_guard lock(m_mutex);
    return m_context;
}
