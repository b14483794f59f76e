#include "engine/internal/enginerun.h"

#include "engine/internal/engineconstants.h"
#include "platform/wallclock.h"

#include <algorithm>

// --- loops

EngineRun::LoopScope EngineRun::openLoop(int index, const QString& loopOutlet, const std::optional<QString>& doneOutlet)
{
    LoopScope scope;
    scope.loopIndex = index;
    const size_t count = m_graph.nodes.size();
    scope.body.assign(count, 0);
    scope.skip.assign(count, 0);
    scope.ranThisIteration.assign(count, 0);
    Flags done(count, 0);
    QList<int> loopTargets, doneTargets;
    for (int e : m_graph.nodes[size_t(index)].outgoing) {
        const RunGraph::Edge& edge = m_graph.edges[size_t(e)];
        if (edge.sourcePortID == loopOutlet) {
            scope.loopEdges.append(e);
            loopTargets.append(edge.target);
        } else if (doneOutlet && edge.sourcePortID == *doneOutlet) {
            scope.doneEdges.append(e);
            doneTargets.append(edge.target);
        }
    }
    for (int t : loopTargets)
        scope.body[size_t(t)] = 1;
    for (int j : m_graph.downstreamOfAll(loopTargets))
        scope.body[size_t(j)] = 1;
    for (int t : doneTargets)
        done[size_t(t)] = 1;
    for (int j : m_graph.downstreamOfAll(doneTargets))
        done[size_t(j)] = 1;
    for (size_t i = 0; i < count; ++i) {
        if (scope.body[i])
            scope.bodyList.append(int(i));
        if (done[i])
            scope.doneList.append(int(i));
        if (scope.body[i] || done[i])
            m_excluded[i] = 1;
    }
    return scope;
}

void EngineRun::closeLoop(LoopScope& scope, const NodeExecutionRecord& record)
{
    for (int j : scope.bodyList)
        markFinished(j);
    for (int j : scope.doneList) {
        m_excluded[size_t(j)] = 0;
        m_skipCandidates.push_back(j);
        m_scanCandidates.push_back(j);
    }
    downstreamSteps(scope.loopIndex, record);
}

void EngineRun::reportBodyIdle(const LoopScope& scope)
{
    for (int j : scope.bodyList)
        m_env.context->reportStatus(m_graph.nodes[size_t(j)].id, NodeExecutionStatus::idle());
}

void EngineRun::pause()
{
    if (m_env.paced)
        m_env.clock->sleepFor(EngineConstants::iterationPauseSeconds, m_env.context->stopToken());
}

void EngineRun::runIteration(LoopScope& scope)
{
    std::fill(scope.skip.begin(), scope.skip.end(), 0);
    std::fill(scope.ranThisIteration.begin(), scope.ranThisIteration.end(), 0);
    for (const QList<int>& layer : *m_graph.layers) {
        std::vector<int>& nodes = scope.layerNodes;
        nodes.clear();
        for (int j : layer) {
            if (scope.body[size_t(j)] && !scope.skip[size_t(j)])
                nodes.push_back(j);
        }
        if (nodes.empty())
            continue;
        if (m_env.context->isCancelled())
            return;
        runLayer(scope);
    }
}

void EngineRun::runLayer(LoopScope& scope)
{
    const std::vector<int>& nodes = scope.layerNodes;
    if (nodes.size() == 1) {
        NodeResult result = executeNode(m_env, nodes.front(), inputFor(nodes.front(), false), false);
        takeInLayerResult(scope, result);
        return;
    }
    // Every node of the layer sees the outputs as they were before the layer.
    std::vector<Payload>& inputs = scope.layerInputs;
    inputs.clear();
    for (int j : nodes)
        inputs.push_back(inputFor(j, false));
    TaskGroup<NodeResult> group(m_pool);
    const StepEnvironment* env = &m_env;
    std::vector<std::function<NodeResult()>> tasks;
    tasks.reserve(nodes.size());
    for (size_t k = 0; k < nodes.size(); ++k) {
        const int j = nodes[k];
        tasks.push_back([env, j, input = std::move(inputs[k])] { return executeNode(*env, j, input, false); });
    }
    inputs.clear();
    group.add(std::move(tasks));
    NodeResult result;
    while (group.next(result))
        takeInLayerResult(scope, result);
}

void EngineRun::takeInLayerResult(LoopScope& scope, NodeResult& result)
{
    if (!result.ran)
        return;
    const int index = result.index;
    const RunGraph::Node& node = m_graph.nodes[size_t(index)];
    NodeExecutionRecord& record = result.record;
    const bool failed = record.status.is(NodeExecutionStatus::Kind::failed);

    // A failure in one iteration is not hidden by a later success of the
    // same node: the failed record stays.
    auto stored = m_run->nodeResults.constFind(node.id);
    const bool keepEarlierFailure = !failed && stored != m_run->nodeResults.constEnd()
        && stored->status.is(NodeExecutionStatus::Kind::failed);
    if (record.outputPayload) {
        m_outputs[size_t(index)] = *record.outputPayload;
        scope.ranThisIteration[size_t(index)] = 1;
    }

    if (record.error && record.error->startsWith(EngineConstants::branchMarker)) {
        const QString label = record.error->mid(EngineConstants::branchMarker.size()).toLower();
        for (int e : node.outgoing) {
            const RunGraph::Edge& edge = m_graph.edges[size_t(e)];
            if (edge.portName == label)
                continue;
            scope.skip[size_t(edge.target)] = 1;
            for (int j : m_graph.downstream(edge.target))
                scope.skip[size_t(j)] = 1;
        }
        // The marker only steered this iteration: the stored record keeps no error.
        record.error.reset();
    }
    if (failed) {
        scope.failed = true;
        if (scope.tolerateFailures)
            toleratedFailures.insert(node.id);
        for (int j : m_graph.downstream(index))
            scope.skip[size_t(j)] = 1;
    }
    if (!keepEarlierFailure)
        m_run->storeRecord(std::move(record));
}

// The exit node whose output an iteration yields: the first body node, in
// the flow's node order, that feeds no other body node and produced an
// output in this very iteration.
std::optional<int> EngineRun::exitNodeOfIteration(const LoopScope& scope) const
{
    for (int j : scope.bodyList) {
        if (j >= m_graph.realCount || !scope.ranThisIteration[size_t(j)])
            continue;
        bool exit = true;
        for (int e : m_graph.nodes[size_t(j)].outgoing) {
            if (scope.body[size_t(m_graph.edges[size_t(e)].target)]) {
                exit = false;
                break;
            }
        }
        if (exit)
            return j;
    }
    return std::nullopt;
}

void EngineRun::forEachLoop(int index, const NodeExecutionRecord& record, const LoopRequest& request)
{
    const RunGraph::Node& node = m_graph.nodes[size_t(index)];
    const bool scalar = request.kind == LoopRequest::Kind::ForEachWithScalar;
    LoopScope scope = openLoop(index, scalar ? request.loopOutlet : EngineConstants::loopOutlet,
                               scalar ? std::nullopt : std::optional<QString>(EngineConstants::doneOutlet));
    if (scalar) {
        for (int e : scope.loopEdges)
            suppress(e);
    }
    const QString policy = node.onError;
    scope.tolerateFailures = policy != QLatin1String("stop");
    const std::optional<Payload> previousOutput = m_outputs[size_t(index)];
    const Payload base = record.inputPayload.value_or(Payload());
    const qsizetype count = request.items.size();
    PayloadList results;
    if (!scope.loopEdges.isEmpty())
        results.reserve(count);
    LiveExecutionContext& context = *m_env.context;
    const bool showProgress = context.hasAnnotationHandler();
    const QString ofCount = u'/' + QString::number(count);

    if (count == 0) {
        for (int j : scope.bodyList)
            context.reportStatus(m_graph.nodes[size_t(j)].id, NodeExecutionStatus::skipped());
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (context.isCancelled())
            break;
        if (scope.failed && policy == QLatin1String("stop"))
            break;
        if (showProgress)
            context.setNodeAnnotation(node.id, QString::number(i + 1) + ofCount);
        Payload iteration = base.merging(request.items[i]);
        iteration.data.insert(QStringLiteral("_forEach_index"), PayloadValue::number(double(i)));
        iteration.data.insert(QStringLiteral("_forEach_count"), PayloadValue::number(double(count)));
        m_outputs[size_t(index)] = std::move(iteration);
        if (i > 0) {
            reportBodyIdle(scope);
            pause();
        }
        runIteration(scope);
        if (!scope.loopEdges.isEmpty()) {
            if (const std::optional<int> exit = exitNodeOfIteration(scope))
                results.append(PayloadValue::json(m_outputs[size_t(*exit)]->data));
        }
    }

    auto stored = m_run->nodeResults.find(node.id);
    if (stored != m_run->nodeResults.end())
        stored->annotation = QStringLiteral("%1 items").arg(count);
    context.setNodeAnnotation(node.id, std::nullopt);
    if (!scalar) {
        Payload final = base;
        final.data.insert(QStringLiteral("_forEach_results"), PayloadValue::array(results));
        final.data.insert(QStringLiteral("_forEach_count"), PayloadValue::number(double(count)));
        m_outputs[size_t(index)] = final;
    } else {
        m_outputs[size_t(index)] = previousOutput;
    }
    closeLoop(scope, record);
}

void EngineRun::whileLoop(int index, const NodeExecutionRecord& record, const LoopRequest& request)
{
    const RunGraph::Node& node = m_graph.nodes[size_t(index)];
    LoopScope scope = openLoop(index, EngineConstants::loopOutlet, EngineConstants::doneOutlet);
    const WhileCondition& condition = *request.condition;
    LiveExecutionContext& context = *m_env.context;
    const bool showProgress = context.hasAnnotationHandler();
    const Payload exceeded = Payload({ { QStringLiteral("_while_exceeded"), PayloadValue::boolean(true) } });

    Payload final = request.seed;
    std::int64_t iterations = 0;
    if (!condition.evaluateWhileCondition(request.seed)) {
        const std::int64_t limit = std::max<std::int64_t>(condition.maxIterations, 0);
        if (condition.maxIterations < 1) {
            final = request.seed.merging(exceeded);
        } else {
            Payload current = request.seed;
            std::int64_t completed = 0;
            while (true) {
                if (context.isCancelled()) {
                    final = current;
                    iterations = completed;
                    break;
                }
                if (showProgress)
                    context.setNodeAnnotation(node.id, QStringLiteral("Iteration ") + QString::number(completed + 1));
                m_outputs[size_t(index)] = current;
                if (completed > 0) {
                    reportBodyIdle(scope);
                    pause();
                }
                runIteration(scope);
                if (scope.failed) {
                    iterations = completed + 1;
                    final = current;
                    if (completed + 1 >= condition.maxIterations && !condition.evaluateWhileCondition(current))
                        final = final.merging(exceeded);
                    break;
                }
                const std::optional<int> exit = exitNodeOfIteration(scope);
                const Payload next = exit ? *m_outputs[size_t(*exit)] : current;
                if (condition.evaluateWhileCondition(next)) {
                    iterations = completed + 1;
                    final = next;
                    break;
                }
                ++completed;
                current = next;
                if (completed >= limit) {
                    iterations = completed;
                    final = next.merging(exceeded);
                    break;
                }
            }
        }
    }

    auto stored = m_run->nodeResults.find(node.id);
    if (stored != m_run->nodeResults.end())
        stored->annotation = iterations == 1 ? QStringLiteral("1 iteration") : QStringLiteral("%1 iterations").arg(iterations);
    context.setNodeAnnotation(node.id, std::nullopt);
    m_outputs[size_t(index)] = final;
    closeLoop(scope, record);
}
