#include "engine/workflowengine.h"

#include "catalog/nodetyperegistry.h"
#include "engine/executionrunsaving.h"
#include "engine/internal/enginerun.h"
#include "engine/internal/rungraph.h"
#include "engine/internal/rungraphcache.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "platform/invariant.h"
#include "platform/wallclock.h"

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

// Whether a node whose writes are not recorded (a script) ran in the run:
// one on a branch that was never taken, or disabled, wrote nothing.
bool ranUntrackedWriter(const RunGraph& graph, const ExecutionRun& run)
{
    if (!graph.untrackedWrites)
        return false;
    for (auto it = run.nodeResults.cbegin(); it != run.nodeResults.cend(); ++it) {
        using Kind = NodeExecutionStatus::Kind;
        const Kind kind = it->status.kind();
        if (kind != Kind::success && kind != Kind::failed && kind != Kind::deadEnd && kind != Kind::running)
            continue;
        const int index = graph.index(it.key());
        if (index >= 0 && index < graph.realCount && RunGraph::writesUntracked(graph.nodes[size_t(index)].data))
            return true;
    }
    return false;
}
} // namespace

WorkflowEngine::WorkflowEngine(Dependencies dependencies) : m_dependencies(dependencies) { }

WorkflowEngine::~WorkflowEngine() = default;

WorkflowEngine::Picture WorkflowEngine::graphOf(const RunRequest& request) const
{
    if (const auto* live = std::get_if<const Workflow*>(&request.flow); live && *live) {
        std::shared_ptr<const RunGraph> graph = RunGraphCache::shared().graph((*live)->snapshot(), *m_dependencies.types);
        std::shared_ptr<const LiveNodes> nodes = graph->liveNodes(**live);
        return { std::move(graph), std::move(nodes) };
    }
    if (const auto* value = std::get_if<const WorkflowSnapshot*>(&request.flow); value && *value)
        return { RunGraphCache::shared().graph(**value, *m_dependencies.types), nullptr };
    return {};
}

ExecutionRun WorkflowEngine::run(RunRequest request)
{
    return run(graphOf(request), std::move(request));
}

ExecutionRun WorkflowEngine::run(Picture picture, RunRequest request)
{
    std::shared_ptr<const RunGraph> graph = std::move(picture.graph);
    std::shared_ptr<const LiveNodes> liveNodes = std::move(picture.liveNodes);
    const WallClock& clock = *m_dependencies.clock;
    const NodeExecutorRegistry& registry = *m_dependencies.executors;
    if (!graph) {
        // A request without a flow is a caller's mistake; it ends as a failed
        // run rather than as a crash or a run that looks like success.
        qCCritical(lcEngine) << "A run was requested without a flow";
        ExecutionRun failed = ExecutionRun::started(QUuid(), clock.now());
        failed.id = request.runID.value_or(failed.id);
        failed.status = ExecutionRunStatus::Failed;
        failed.endTime = clock.now();
        return failed;
    }
    ExecutionRun run = ExecutionRun::started(graph->workflowID, clock.now());
    if (request.runID)
        run.id = *request.runID;
    const int depth = request.callStack.depth();

    // Card annotations go to the live nodes on their own thread; nobody waits.
    // A picture taken from a plain value has no live nodes at all, and then
    // there is no one to annotate: loops need not write their progress.
    LiveExecutionContext::AnnotationHandler annotate;
    if (liveNodes) {
        annotate = [graph, liveNodes](const QUuid& nodeID, const std::optional<QString>& text) {
            const int index = graph->index(nodeID);
            if (!invariantHolds(index >= 0, "an annotated node belongs to the running flow"))
                return;
            // The live node is only looked at on the main thread: here it may be
            // deleted at any moment, so it must not serve as the call's context.
            QPointer<WorkflowNode> node = (*liveNodes)[size_t(index)];
            QCoreApplication* main = QCoreApplication::instance();
            if (node.isNull() || !main)
                return;
            QMetaObject::invokeMethod(main, [node, text] {
                if (node)
                    node->setExecutionAnnotation(text);
            }, Qt::QueuedConnection);
        };
    }
    auto context = std::make_shared<LiveExecutionContext>(LiveExecutionContext::Setup {
        graph->workflowID, run.id, request.callStack.appending(graph->workflowID),
        request.invocationBudget ? std::move(request.invocationBudget) : InvocationBudget::make(),
        std::move(request.statusHandler), std::move(request.logHandler), std::move(annotate), clock, request.paced,
        std::move(request.stopSource) });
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

    // On the file system's clock: what changed while the run went on is
    // what a script of the run may have written.
    const qint64 fileClockStart = TriggerLoopBreaker::fileClockFloorNs();
    auto finish = [&](ExecutionRun& finished, const QSet<QUuid>& tolerated) {
        if (finished.status == ExecutionRunStatus::Running)
            finished.status = anyUntoleratedFailure(finished, tolerated) ? ExecutionRunStatus::Failed
                                                                         : ExecutionRunStatus::Completed;
        finished.endTime = clock.now();
        const bool ranUntracked = ranUntrackedWriter(*graph, finished);
        if (depth == 0) {
            m_dependencies.loopBreaker->recordCompletion(
                graph->workflowID,
                { .span = { fileClockStart, TriggerLoopBreaker::fileClockCeilingNs() }, .ranUntracked = ranUntracked });
        } else if (ranUntracked) {
            m_dependencies.loopBreaker->noteUntrackedWrites(request.callStack.entries.first());
        }
        if (m_dependencies.saver) {
            if (auto saved = m_dependencies.saver->saveRun(finished); !saved)
                qCWarning(lcEngine) << "Run" << uuidText(finished.id) << "could not be saved:" << saved.error();
        }
    };

    const std::optional<QUuid>& triggerNodeID = request.triggerNodeID;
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

    StepEnvironment environment{
        .graph = *graph,
        .registry = registry,
        .clock = clock,
        .context = *context,
        .paced = request.paced,
        .recordHandler = std::move(request.recordHandler),
    };
    EngineRun engineRun(graph, std::move(environment), *m_dependencies.pool);
    engineRun.execute(run, triggerNodeID, request.payload);
    finish(run, engineRun.toleratedFailures);
    return run;
}

QFuture<ExecutionRun> WorkflowEngine::start(RunRequest request)
{
    auto promise = std::make_shared<QPromise<ExecutionRun>>();
    QFuture<ExecutionRun> future = promise->future();
    promise->start();
    start(std::move(request), [promise](ExecutionRun run) {
        promise->addResult(std::move(run));
        promise->finish();
    });
    return future;
}

void WorkflowEngine::start(RunRequest request, std::function<void(ExecutionRun run)> done)
{
    start(prepare(std::move(request)), std::move(done));
}

WorkflowEngine::Prepared WorkflowEngine::prepare(RunRequest request) const
{
    Prepared prepared;
    prepared.picture = graphOf(request);
    // The flow was read here; the worker must not look at it again.
    request.flow = static_cast<const Workflow*>(nullptr);
    prepared.request = std::move(request);
    return prepared;
}

void WorkflowEngine::start(Prepared prepared, std::function<void(ExecutionRun run)> done)
{
    m_dependencies.pool->start([this, done = std::move(done), prepared = std::move(prepared)]() mutable {
        done(run(std::move(prepared.picture), std::move(prepared.request)));
    });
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
