#include "engine/internal/enginerun.h"

#include "engine/internal/engineconstants.h"
#include "engine/internal/recordids.h"
#include "engine/nodeexecutorregistry.h"
#include "platform/wallclock.h"

#include <algorithm>

EngineRun::EngineRun(std::shared_ptr<const RunGraph> graph, StepEnvironment env, WorkerPool& pool)
    : m_graphHolder(std::move(graph)), m_graph(*m_graphHolder), m_env(std::move(env)), m_pool(pool), m_group(pool)
{
    const size_t count = m_graph.nodes.size();
    m_outputs.resize(count);
    m_outletOutputs.resize(count);
    m_started.assign(count, 0);
    m_finished.assign(count, 0);
    m_passedOver.assign(count, 0);
    m_excluded.assign(count, 0);
    m_settled.assign(count, 0);
    m_startNodes.assign(count, 0);
    m_edgeDead.assign(m_graph.edges.size(), 0);
    m_pendingSources.resize(count);
    m_deadInputs.assign(count, 0);
    for (size_t i = 0; i < count; ++i)
        m_pendingSources[i] = int(m_graph.nodes[i].incoming.size());
    m_executors.resize(count);
    for (int i = 0; i < m_graph.realCount; ++i)
        m_executors[size_t(i)] = m_env.registry->executor(m_graph.nodes[size_t(i)].typeID);
    m_env.executors = m_executors;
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
            keepStartPayloads(result);
            break;
        }
        takeIn(result);
    }
    // Nodes still running finish in the background of this call; their
    // results are dropped.
    m_inline.reset();
    m_group.drain();
}

void EngineRun::keepStartPayloads(const NodeResult& inHand)
{
    // A stopped run drops the result in hand, but a run stored without its
    // start node's record has lost the event that started it (a stop within
    // the first node left the stored run empty). A start node whose step
    // ended keeps its record; one stopped before that keeps an idle record
    // with the payload it was given.
    for (int index = 0; index < m_graph.realCount; ++index) {
        const RunGraph::Node& node = m_graph.nodes[size_t(index)];
        if (!m_startNodes[size_t(index)] || m_run->nodeResults.contains(node.id))
            continue;
        if (inHand.ran && inHand.index == index && inHand.record.endTime
            && !inHand.record.status.is(NodeExecutionStatus::Kind::failed)) {
            m_run->storeRecord(inHand.record);
            continue;
        }
        const QDateTime now = m_env.clock->now();
        NodeExecutionRecord record = startedRecord(node.id, node.displayName, node.typeID, now);
        record.endTime = now;
        record.status = NodeExecutionStatus::idle();
        record.inputPayload = m_outputs[size_t(index)];
        m_run->storeRecord(std::move(record));
    }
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
        m_startNodes[size_t(trigger)] = 1;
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
        m_startNodes[size_t(i)] = 1;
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
    std::vector<int>& candidates = m_scanWork;
    candidates.swap(m_scanCandidates);
    m_scanCandidates.clear();
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::vector<int>& ready = m_ready;
    ready.clear();
    for (int index : candidates) {
        if (isReady(index))
            ready.push_back(index);
    }
    candidates.clear();
    // A node that is the only one to run can run right here: no other task
    // could be kept waiting by it, and a chain of nodes then costs no thread
    // hand-overs at all.
    if (ready.size() == 1 && m_group.outstanding() == 0 && !m_inline) {
        m_started[size_t(ready.front())] = 1;
        m_inline.emplace(ready.front(), inputFor(ready.front(), true));
        return;
    }
    std::vector<std::function<NodeResult()>> tasks;
    tasks.reserve(ready.size());
    const StepEnvironment* env = &m_env;
    for (int index : ready) {
        m_started[size_t(index)] = 1;
        tasks.push_back([env, index, input = inputFor(index, true)] { return executeNode(*env, index, input, true); });
    }
    m_group.add(std::move(tasks));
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
    record.endTime = now;
    record.status = NodeExecutionStatus::skipped();
    return record;
}

void EngineRun::downstreamSteps(int index, const NodeExecutionRecord& record)
{
    const RunGraph::Node& node = m_graph.nodes[size_t(index)];
    LiveExecutionContext& context = *m_env.context;

    if (record.error && record.error->startsWith(EngineConstants::branchMarker)) {
        const QString label = record.error->mid(EngineConstants::branchMarker.size()).toLower();
        const QString key = EngineConstants::outletPrefix + label;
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
        std::vector<int>& candidates = m_skipWork;
        candidates.swap(m_skipCandidates);
        m_skipCandidates.clear();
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
        candidates.clear();
    }
}

