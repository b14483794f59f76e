#pragma once

#include "engine/executionrun.h"
#include "engine/internal/rungraph.h"
#include "engine/internal/taskgroup.h"
#include "engine/liveexecutioncontext.h"
#include "model/payload.h"
#include "model/whilecondition.h"
#include "platform/optionalservice.h"
#include "platform/required.h"

#include <QSet>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class NodeExecutor;
class NodeExecutorRegistry;
class WallClock;

// The loop a node's output asked for.
struct LoopRequest {
    enum class Kind { ForEach, WhileLoop, ForEachWithScalar };
    Kind kind = Kind::ForEach;
    QList<Payload> items;
    Payload seed;
    std::optional<WhileCondition> condition;
    QString loopOutlet;
};

// What one node step hands back: the node, its finished record and any loop
// request. `ran` is false when the run was stopped before the node's
// executor was called; such a result is dropped.
struct NodeResult {
    int index = -1;
    NodeExecutionRecord record;
    std::optional<LoopRequest> loop;
    bool ran = true;
};

// Everything a node step needs besides its node and input; shared read-only
// by every node task of a run.
struct StepEnvironment {
    Required<const RunGraph> graph;
    Required<const NodeExecutorRegistry> registry;
    Required<const WallClock> clock;
    Required<LiveExecutionContext> context;
    bool paced = false;
    // Optional by design: without it, no record is handed out as its node
    // finishes.
    OptionalCall<void(const NodeExecutionRecord&)> recordHandler;
    // Each node's executor, looked up once per run (by node index) as the
    // run begins.
    std::span<const std::shared_ptr<NodeExecutor>> executors;
};

// Runs one node: statuses, the disabled pass-through, the executor call and
// the turning of its output into a record. Runs on any thread; touches no
// run state.
NodeResult executeNode(const StepEnvironment& env, int index, const Payload& input, bool withRecordHandler);

// The state and steps of one run, owned by the thread that takes in results.
class EngineRun {
public:
    EngineRun(std::shared_ptr<const RunGraph> graph, StepEnvironment env, WorkerPool& pool);

    // Runs the flow from the given start; `run` is the record being built.
    void execute(ExecutionRun& run, const std::optional<QUuid>& triggerNodeID, const Payload& payload);

private:
    using Flags = std::vector<unsigned char>;

    void chooseStartNodes(const std::optional<QUuid>& triggerNodeID, const Payload& payload);
    // Every start node of a stopped run keeps the payload it was given.
    void keepStartPayloads(const NodeResult& inHand);
    void startReady();
    bool takeNext(NodeResult& result);
    void takeIn(NodeResult& result);
    void downstreamSteps(int index, const NodeExecutionRecord& record);
    void propagateSkips();

    void settle(int index);
    void passOver(int index);
    void killEdge(int edge);
    void suppress(int edge);
    void markFinished(int index);
    bool isReady(int index) const;

    NodeExecutionRecord skippedRecord(int index) const;
    Payload inputFor(int index, bool useOutletOutputs) const;

    struct LoopScope {
        int loopIndex = -1;
        QList<int> loopEdges;
        QList<int> doneEdges;
        Flags body;
        QList<int> bodyList; // ascending
        QList<int> doneList;
        bool failed = false;
        bool tolerateFailures = false;
        Flags skip;
        Flags ranThisIteration;
        // Reused from layer to layer and iteration to iteration.
        std::vector<int> layerNodes;
        std::vector<Payload> layerInputs;
    };
    LoopScope openLoop(int index, const QString& loopOutlet, const std::optional<QString>& doneOutlet);
    void closeLoop(LoopScope& scope, const NodeExecutionRecord& record);
    void runIteration(LoopScope& scope);
    void runLayer(LoopScope& scope);
    void takeInLayerResult(LoopScope& scope, NodeResult& result);
    std::optional<int> exitNodeOfIteration(const LoopScope& scope) const;
    void forEachLoop(int index, const NodeExecutionRecord& record, const LoopRequest& request);
    void whileLoop(int index, const NodeExecutionRecord& record, const LoopRequest& request);
    void reportBodyIdle(const LoopScope& scope);
    void pause();

    std::shared_ptr<const RunGraph> m_graphHolder;
    const RunGraph& m_graph;
    StepEnvironment m_env;
    WorkerPool& m_pool;
    ExecutionRun* m_run = nullptr;

    std::vector<std::optional<Payload>> m_outputs;
    std::vector<std::optional<QMap<QString, Payload>>> m_outletOutputs;
    Flags m_started, m_finished, m_passedOver, m_excluded, m_settled;
    Flags m_startNodes;  // given the trigger's payload
    Flags m_edgeDead;
    std::vector<int> m_pendingSources, m_deadInputs;
    std::vector<int> m_scanCandidates, m_skipCandidates;
    // Reused from step to step, so that a node step allocates no lists.
    std::vector<int> m_scanWork, m_skipWork, m_ready;
    std::vector<std::shared_ptr<NodeExecutor>> m_executors;

    TaskGroup<NodeResult> m_group;
    std::optional<std::pair<int, Payload>> m_inline; // a lone ready node runs on this thread

public:
    // Failed records of loop bodies whose policy lets the loop go on: they
    // stay in the run's records but do not fail the run.
    QSet<QUuid> toleratedFailures;
};
