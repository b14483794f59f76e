#include "engine/internal/enginerun.h"

#include "engine/executionerror.h"
#include "engine/internal/recordids.h"
#include "engine/nodeexecutor.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/wallclock.h"
#include "model/nodeoutput.h"

#include <algorithm>

namespace {

const QString kBranchMarker = QStringLiteral("__branch:");
const QString kOutletPrefix = QStringLiteral("outlet_");
const QString kLoopOutlet = QStringLiteral("outlet_loop");
const QString kDoneOutlet = QStringLiteral("outlet_done");
constexpr double kIncomingSeconds = 0.5;
constexpr qint64 kMinimumRunningMs = 150;
constexpr double kIterationPauseSeconds = 0.2;

QString disabledAnnotation(const std::optional<QString>& passthroughOutletID, const QString& label)
{
    if (!passthroughOutletID)
        return QStringLiteral("Disabled \u2014 passed through");
    if (*passthroughOutletID == QLatin1String("outlet_yes"))
        return QStringLiteral("Disabled \u2014 continued via ") + label;
    if (*passthroughOutletID == kDoneOutlet)
        return QStringLiteral("Disabled \u2014 0 iterations, continued via ") + label;
    return QStringLiteral("Disabled \u2014 passed through via ") + label;
}

NodeResult failedResult(NodeResult result, const StepEnvironment& env, const QString& message,
                        bool withRecordHandler)
{
    const RunGraph::Node& node = env.graph->nodes[size_t(result.index)];
    result.record.endTime = env.clock->now();
    result.record.status = NodeExecutionStatus::failed(message);
    result.record.error = message;
    env.context->reportStatus(node.id, result.record.status);
    if (withRecordHandler && env.recordHandler)
        env.recordHandler(result.record);
    return result;
}

NodeResult disabledResult(NodeResult result, const StepEnvironment& env, const Payload& input)
{
    const RunGraph::Node& node = env.graph->nodes[size_t(result.index)];
    NodeExecutionRecord& record = result.record;
    record = startedRecord(node.id, node.displayName, node.typeID, env.clock->now());
    record.endTime = env.clock->now();
    record.status = NodeExecutionStatus::disabled();
    record.inputPayload = input;
    record.outputPayload = input;
    record.annotation = disabledAnnotation(node.passthroughOutletID, node.passthroughLabel);
    if (node.passthroughOutletID)
        record.error = kBranchMarker + QString(*node.passthroughOutletID).remove(kOutletPrefix);
    env.context->reportStatus(node.id, record.status);
    return result;
}

} // namespace

NodeResult executeNode(const StepEnvironment& env, int index, const Payload& input, bool withRecordHandler)
{
    const RunGraph::Node& node = env.graph->nodes[size_t(index)];
    LiveExecutionContext& context = *env.context;
    NodeResult result;
    result.index = index;
    // A stopped run starts no further node, not even one that was already
    // handed to a task or is waiting out its paced pause.
    if (context.isCancelled()) {
        result.ran = false;
        return result;
    }
    result.record = startedRecord(node.id, node.displayName, node.typeID, env.clock->now());
    result.record.inputPayload = input;

    if (env.paced && !node.incoming.isEmpty()) {
        context.reportStatus(node.id, NodeExecutionStatus::incoming());
        env.clock->sleepFor(kIncomingSeconds, &context.cancellation());
        if (context.isCancelled()) {
            result.ran = false;
            return result;
        }
    }
    if (node.disabled)
        return disabledResult(std::move(result), env, input);

    context.reportStatus(node.id, NodeExecutionStatus::running());
    const std::shared_ptr<NodeExecutor> executor = env.registry->executor(node.typeID);
    if (!executor)
        return failedResult(std::move(result), env, ExecutionError::noExecutor(node.typeID).textualForm(),
                            withRecordHandler);

    const QDateTime began = env.clock->now();
    std::optional<NodeOutput> output;
    try {
        output = executor->execute(node.data, input, context);
    } catch (const ExecutionError& error) {
        return failedResult(std::move(result), env, error.textualForm(), withRecordHandler);
    } catch (const std::exception& error) {
        return failedResult(std::move(result), env, QString::fromUtf8(error.what()), withRecordHandler);
    } catch (...) {
        return failedResult(std::move(result), env, QStringLiteral("unknown error"), withRecordHandler);
    }
    if (env.paced) {
        const qint64 elapsed = began.msecsTo(env.clock->now());
        if (elapsed < kMinimumRunningMs)
            env.clock->sleepFor(double(kMinimumRunningMs - elapsed) / 1000.0, &context.cancellation());
    }

    NodeExecutionRecord& record = result.record;
    record.endTime = env.clock->now();
    record.status = NodeExecutionStatus::success();
    std::optional<QString> branchLabel;
    if (const Payload* plain = output->as<Payload>()) {
        record.outputPayload = input.merging(*plain);
    } else if (const auto* branch = output->as<NodeOutput::Branch>()) {
        record.outputPayload = input.merging(branch->payload);
        record.annotation = branch->outletLabel;
        branchLabel = branch->outletLabel;
        context.setNodeAnnotation(node.id, branchLabel);
    } else if (const auto* forEach = output->as<NodeOutput::ForEach>()) {
        record.outputPayload = input;
        result.loop = LoopRequest { LoopRequest::Kind::ForEach, forEach->items, {}, std::nullopt, kLoopOutlet };
    } else if (const auto* loop = output->as<NodeOutput::WhileLoop>()) {
        record.outputPayload = input;
        result.loop = LoopRequest { LoopRequest::Kind::WhileLoop, {}, loop->seed, loop->condition, kLoopOutlet };
    } else if (const auto* routed = output->as<NodeOutput::Routed>()) {
        // Later outlets win for equal keys.
        Payload merged = input;
        for (auto it = routed->outlets.cbegin(); it != routed->outlets.cend(); ++it)
            merged = merged.merging(it.value());
        record.outputPayload = merged;
        record.outletPayloads = routed->outlets;
    } else if (const auto* scalar = output->as<NodeOutput::ForEachWithScalar>()) {
        record.outputPayload = input.merging(scalar->scalarPayload);
        result.loop = LoopRequest { LoopRequest::Kind::ForEachWithScalar, scalar->items, {}, std::nullopt,
                                    scalar->loopOutlet };
    }
    context.reportStatus(node.id, record.status);
    if (branchLabel)
        record.error = kBranchMarker + *branchLabel;
    return result;
}

EngineRun::EngineRun(std::shared_ptr<const RunGraph> graph, StepEnvironment env, WorkerPool& pool)
    : m_graphHolder(std::move(graph)), m_graph(*m_graphHolder), m_env(std::move(env)), m_pool(pool), m_group(pool)
{
    m_env.graph = &m_graph;
    const size_t count = m_graph.nodes.size();
    m_outputs.resize(count);
    m_outletOutputs.resize(count);
    m_started.assign(count, 0);
    m_finished.assign(count, 0);
    m_passedOver.assign(count, 0);
    m_excluded.assign(count, 0);
    m_settled.assign(count, 0);
    m_edgeDead.assign(m_graph.edges.size(), 0);
    m_pendingSources.resize(count);
    m_deadInputs.assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        m_pendingSources[i] = int(m_graph.nodes[i].incoming.size());
}

void EngineRun::execute(ExecutionRun& run, const std::optional<QUuid>& triggerNodeID, const Payload& payload)
{
    m_run = &run;
    chooseStartNodes(triggerNodeID, payload);
    for (int i = 0; i < m_graph.realCount; ++i)
        m_scanCandidates.push_back(i);
    startReady();

    NodeResult result;
    while (takeNext(result)) {
        if (m_env.context->isCancelled() || !result.ran) {
            run.status = ExecutionRunStatus::Cancelled;
            break;
        }
        takeIn(result);
    }
    // Nodes still running finish in the background of this call; their
    // results are dropped.
    m_inline.reset();
    m_group.drain();
}

void EngineRun::chooseStartNodes(const std::optional<QUuid>& triggerNodeID, const Payload& payload)
{
    if (triggerNodeID) {
        const int trigger = m_graph.index(*triggerNodeID);
        Flags reach(m_graph.nodes.size(), 0);
        reach[size_t(trigger)] = 1;
        for (int j : m_graph.downstream(trigger))
            reach[size_t(j)] = 1;
        m_outputs[size_t(trigger)] = payload;
        for (int i = 0; i < m_graph.realCount; ++i) {
            if (!reach[size_t(i)])
                passOver(i);
        }
        return;
    }
    Flags reach(m_graph.nodes.size(), 0);
    for (int i = 0; i < m_graph.realCount; ++i) {
        const RunGraph::Node& node = m_graph.nodes[size_t(i)];
        if (!node.isEntry || node.disabled)
            continue;
        m_outputs[size_t(i)] = payload;
        reach[size_t(i)] = 1;
        for (int j : m_graph.downstream(i))
            reach[size_t(j)] = 1;
    }
    for (int i = 0; i < m_graph.realCount; ++i) {
        const RunGraph::Node& node = m_graph.nodes[size_t(i)];
        if (!node.isEntry || !node.disabled)
            continue;
        if (!reach[size_t(i)])
            passOver(i);
        for (int j : m_graph.downstream(i)) {
            if (!reach[size_t(j)] && j < m_graph.realCount)
                passOver(j);
        }
    }
}

// --- bookkeeping: settled sources and dead inputs are counted as they
// happen, so finding ready and given-up nodes costs nothing per scan.

void EngineRun::settle(int index)
{
    if (m_settled[size_t(index)])
        return;
    m_settled[size_t(index)] = 1;
    for (int e : m_graph.nodes[size_t(index)].outgoing) {
        const int target = m_graph.edges[size_t(e)].target;
        if (--m_pendingSources[size_t(target)] == 0)
            m_scanCandidates.push_back(target);
    }
}

void EngineRun::killEdge(int edge)
{
    if (m_edgeDead[size_t(edge)])
        return;
    m_edgeDead[size_t(edge)] = 1;
    const int target = m_graph.edges[size_t(edge)].target;
    if (++m_deadInputs[size_t(target)] == int(m_graph.nodes[size_t(target)].incoming.size()))
        m_skipCandidates.push_back(target);
}

void EngineRun::suppress(int edge)
{
    killEdge(edge);
}

void EngineRun::passOver(int index)
{
    if (!m_passedOver[size_t(index)]) {
        m_passedOver[size_t(index)] = 1;
        for (int e : m_graph.nodes[size_t(index)].outgoing)
            killEdge(e);
    }
    settle(index);
}

void EngineRun::markFinished(int index)
{
    m_finished[size_t(index)] = 1;
    settle(index);
}

bool EngineRun::isReady(int index) const
{
    const size_t i = size_t(index);
    return index < m_graph.realCount && !m_started[i] && !m_finished[i] && !m_passedOver[i] && !m_excluded[i]
        && m_pendingSources[i] == 0;
}

Payload EngineRun::inputFor(int index, bool useOutletOutputs) const
{
    const RunGraph::Node& node = m_graph.nodes[size_t(index)];
    if (node.incoming.isEmpty())
        return m_outputs[size_t(index)].value_or(Payload());
    Payload input;
    bool first = true;
    for (int e : node.incoming) {
        const RunGraph::Edge& edge = m_graph.edges[size_t(e)];
        if (edge.source < 0)
            continue;
        const Payload* source = nullptr;
        if (useOutletOutputs) {
            const auto& outlets = m_outletOutputs[size_t(edge.source)];
            if (outlets && !outlets->isEmpty()) {
                auto found = outlets->constFind(edge.sourcePortID);
                if (found != outlets->constEnd())
                    source = &found.value();
            }
        }
        if (!source && m_outputs[size_t(edge.source)])
            source = &*m_outputs[size_t(edge.source)];
        if (!source)
            continue;
        if (first)
            input = *source;
        else
            input = input.merging(*source);
        first = false;
    }
    return input;
}

// --- starting nodes and taking in results

void EngineRun::startReady()
{
    std::vector<int> candidates;
    candidates.swap(m_scanCandidates);
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<int> ready;
    for (int index : candidates) {
        if (isReady(index))
            ready.push_back(index);
    }
    // A node that is the only one to run can run right here: no other task
    // could be kept waiting by it, and a chain of nodes then costs no thread
    // hand-overs at all.
    if (ready.size() == 1 && m_group.outstanding() == 0 && !m_inline) {
        m_started[size_t(ready.front())] = 1;
        m_inline.emplace(ready.front(), inputFor(ready.front(), true));
        return;
    }
    for (int index : ready)
        startNode(index);
}

void EngineRun::startNode(int index)
{
    m_started[size_t(index)] = 1;
    Payload input = inputFor(index, true);
    const StepEnvironment* env = &m_env;
    m_group.add([env, index, input = std::move(input)] { return executeNode(*env, index, input, true); });
}

bool EngineRun::takeNext(NodeResult& result)
{
    if (m_inline) {
        auto [index, input] = std::move(*m_inline);
        m_inline.reset();
        result = executeNode(m_env, index, input, true);
        return true;
    }
    return m_group.next(result);
}

void EngineRun::takeIn(NodeResult& result)
{
    const int index = result.index;
    m_run->storeRecord(result.record);
    markFinished(index);
    if (result.record.outputPayload)
        m_outputs[size_t(index)] = *result.record.outputPayload;
    if (result.record.outletPayloads)
        m_outletOutputs[size_t(index)] = *result.record.outletPayloads;
    if (result.loop) {
        if (result.loop->kind == LoopRequest::Kind::WhileLoop)
            whileLoop(index, result.record, *result.loop);
        else
            forEachLoop(index, result.record, *result.loop);
        return;
    }
    downstreamSteps(index, result.record);
}

NodeExecutionRecord EngineRun::skippedRecord(int index) const
{
    const RunGraph::Node& node = m_graph.nodes[size_t(index)];
    const QDateTime now = m_env.clock->now();
    NodeExecutionRecord record = startedRecord(
        node.id, node.phantom ? QStringLiteral("Unknown") : node.displayName, node.phantom ? QString() : node.typeID, now);
    record.endTime = m_env.clock->now();
    record.status = NodeExecutionStatus::skipped();
    return record;
}

void EngineRun::downstreamSteps(int index, const NodeExecutionRecord& record)
{
    const RunGraph::Node& node = m_graph.nodes[size_t(index)];
    LiveExecutionContext& context = *m_env.context;

    if (record.error && record.error->startsWith(kBranchMarker)) {
        const QString label = record.error->mid(kBranchMarker.size()).toLower();
        const QString key = kOutletPrefix + label;
        bool keyConnected = false;
        for (int e : node.outgoing) {
            const RunGraph::Edge& edge = m_graph.edges[size_t(e)];
            if (edge.portName != label)
                suppress(e);
            if (edge.sourcePortID == key)
                keyConnected = true;
        }
        if (!keyConnected)
            context.reportStatus(node.id, NodeExecutionStatus::deadEnd(key));
        auto stored = m_run->nodeResults.find(node.id);
        if (stored != m_run->nodeResults.end())
            stored->error.reset();
    }

    if (record.status.is(NodeExecutionStatus::Kind::failed)) {
        const QList<int> downstream = m_graph.downstream(index);
        for (int j : downstream)
            passOver(j);
        for (int j : downstream) {
            context.reportStatus(m_graph.nodes[size_t(j)].id, NodeExecutionStatus::skipped());
            if (m_env.recordHandler)
                m_env.recordHandler(skippedRecord(j));
        }
    }

    propagateSkips();
    startReady();
}

void EngineRun::propagateSkips()
{
    while (!m_skipCandidates.empty()) {
        std::vector<int> candidates;
        candidates.swap(m_skipCandidates);
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (int index : candidates) {
            const size_t i = size_t(index);
            const RunGraph::Node& node = m_graph.nodes[i];
            if (index >= m_graph.realCount || m_passedOver[i] || m_finished[i] || m_started[i] || m_excluded[i])
                continue;
            if (node.incoming.isEmpty() || m_deadInputs[i] != int(node.incoming.size()))
                continue;
            passOver(index);
            m_env.context->reportStatus(node.id, NodeExecutionStatus::skipped());
            if (m_env.recordHandler)
                m_env.recordHandler(skippedRecord(index));
        }
    }
}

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
        m_env.clock->sleepFor(kIterationPauseSeconds, &m_env.context->cancellation());
}

void EngineRun::runIteration(LoopScope& scope)
{
    std::fill(scope.skip.begin(), scope.skip.end(), 0);
    std::fill(scope.ranThisIteration.begin(), scope.ranThisIteration.end(), 0);
    for (const QList<int>& layer : *m_graph.layers) {
        QList<int> nodes;
        for (int j : layer) {
            if (scope.body[size_t(j)] && !scope.skip[size_t(j)])
                nodes.append(j);
        }
        if (nodes.isEmpty())
            continue;
        if (m_env.context->isCancelled())
            return;
        runLayer(scope, nodes);
    }
}

void EngineRun::runLayer(LoopScope& scope, const QList<int>& nodes)
{
    // Every node of the layer sees the outputs as they were before the layer.
    QList<Payload> inputs;
    inputs.reserve(nodes.size());
    for (int j : nodes)
        inputs.append(inputFor(j, false));
    if (nodes.size() == 1) {
        NodeResult result = executeNode(m_env, nodes.front(), inputs.front(), false);
        takeInLayerResult(scope, result);
        return;
    }
    TaskGroup<NodeResult> group(m_pool);
    const StepEnvironment* env = &m_env;
    for (qsizetype k = 0; k < nodes.size(); ++k) {
        const int j = nodes[k];
        group.add([env, j, input = inputs[k]] { return executeNode(*env, j, input, false); });
    }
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
    if (!keepEarlierFailure)
        m_run->storeRecord(record);
    if (record.outputPayload) {
        m_outputs[size_t(index)] = *record.outputPayload;
        scope.ranThisIteration[size_t(index)] = 1;
    }

    if (record.error && record.error->startsWith(kBranchMarker)) {
        const QString label = record.error->mid(kBranchMarker.size()).toLower();
        for (int e : node.outgoing) {
            const RunGraph::Edge& edge = m_graph.edges[size_t(e)];
            if (edge.portName == label)
                continue;
            scope.skip[size_t(edge.target)] = 1;
            for (int j : m_graph.downstream(edge.target))
                scope.skip[size_t(j)] = 1;
        }
        if (!keepEarlierFailure) {
            auto again = m_run->nodeResults.find(node.id);
            if (again != m_run->nodeResults.end())
                again->error.reset();
        }
    }
    if (failed) {
        scope.failed = true;
        if (scope.tolerateFailures)
            toleratedFailures.insert(node.id);
        for (int j : m_graph.downstream(index))
            scope.skip[size_t(j)] = 1;
    }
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
    LoopScope scope = openLoop(index, scalar ? request.loopOutlet : kLoopOutlet,
                               scalar ? std::nullopt : std::optional<QString>(kDoneOutlet));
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
    LiveExecutionContext& context = *m_env.context;

    if (count == 0) {
        for (int j : scope.bodyList)
            context.reportStatus(m_graph.nodes[size_t(j)].id, NodeExecutionStatus::skipped());
    }
    for (qsizetype i = 0; i < count; ++i) {
        if (context.isCancelled())
            break;
        if (scope.failed && policy == QLatin1String("stop"))
            break;
        context.setNodeAnnotation(node.id, QStringLiteral("%1/%2").arg(i + 1).arg(count));
        Payload iteration = base.merging(request.items[i]);
        iteration.data.insert(QStringLiteral("_forEach_index"), PayloadValue::number(double(i)));
        iteration.data.insert(QStringLiteral("_forEach_count"), PayloadValue::number(double(count)));
        m_outputs[size_t(index)] = iteration;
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
    LoopScope scope = openLoop(index, kLoopOutlet, kDoneOutlet);
    const WhileCondition& condition = *request.condition;
    LiveExecutionContext& context = *m_env.context;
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
                context.setNodeAnnotation(node.id, QStringLiteral("Iteration %1").arg(completed + 1));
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
