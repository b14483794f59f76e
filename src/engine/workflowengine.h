#pragma once

#include "engine/executionrun.h"
#include "engine/invocationbudget.h"
#include "engine/liveexecutioncontext.h"
#include "engine/subflowcallstack.h"
#include "model/payload.h"

#include <QFuture>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ExecutionRunSaving;
class NodeExecutorRegistry;
class NodeTypeRegistry;
class WorkerPool;
class TriggerLoopBreaker;
class WallClock;
class Workflow;
struct WorkflowSnapshot;
struct RunGraph;

// Runs one flow from its trigger: every node runs as a task on the worker
// pool as soon as all of its inputs are settled, results are taken in one at
// a time, branches, loops, disabled nodes and failures steer what runs next,
// and the finished ExecutionRun is returned. run() blocks its calling thread,
// so the main thread uses start() instead; when the calling thread is a pool
// task itself (a sub-flow's child run) it gives its slot back while it waits.
class WorkflowEngine {
public:
    using StatusHandler = LiveExecutionContext::StatusHandler;
    using LogHandler = LiveExecutionContext::LogHandler;
    using RecordHandler = std::function<void(const NodeExecutionRecord& record)>;

    struct Dependencies {
        WorkerPool* pool = nullptr;                // WorkerPool::shared() when absent
        TriggerLoopBreaker* loopBreaker = nullptr; // TriggerLoopBreaker::shared() when absent
        ExecutionRunSaving* saver = nullptr;       // when set, every finished run is saved through it
        const NodeTypeRegistry* types = nullptr;   // NodeTypeRegistry::shared() when absent
    };

    WorkflowEngine();
    explicit WorkflowEngine(Dependencies dependencies);
    ~WorkflowEngine();

    // Runs the flow, read on the calling thread (which must own it). Without
    // a trigger node every enabled entry node starts.
    // A paced run (shown live in the editor) shows each node with inputs as
    // incoming for 0.5 s and each executed node running for at least 0.15 s,
    // pauses 0.2 s between loop iterations, and lets breakpoints wait for the
    // user; every such wait goes through `clock`.
    ExecutionRun run(const Workflow& workflow, const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                     bool paced, const NodeExecutorRegistry& registry, const WallClock& clock,
                     const SubflowCallStack& callStack = {},
                     std::shared_ptr<InvocationBudget> invocationBudget = {}, StatusHandler statusHandler = {},
                     RecordHandler recordHandler = {}, LogHandler logHandler = {});

    // The same on a value of the flow taken earlier on the thread that owns
    // it (Workflow::snapshot()), so the run itself can go to a worker. Card
    // annotations then go nowhere.
    ExecutionRun run(const WorkflowSnapshot& workflow, const std::optional<QUuid>& triggerNodeID,
                     const Payload& payload, bool paced, const NodeExecutorRegistry& registry,
                     const WallClock& clock, const SubflowCallStack& callStack = {},
                     std::shared_ptr<InvocationBudget> invocationBudget = {}, StatusHandler statusHandler = {},
                     RecordHandler recordHandler = {}, LogHandler logHandler = {});

    // Starts the run on a pool thread and returns at once: for callers on the
    // main thread, which must never wait for a run. The picture of the flow
    // is taken here, on the calling thread that owns the flow. The engine,
    // registry, clock and budget must outlive the run.
    QFuture<ExecutionRun> start(const Workflow& workflow, const std::optional<QUuid>& triggerNodeID,
                                const Payload& payload, bool paced, const NodeExecutorRegistry& registry,
                                const WallClock& clock, const SubflowCallStack& callStack = {},
                                std::shared_ptr<InvocationBudget> invocationBudget = {},
                                StatusHandler statusHandler = {}, RecordHandler recordHandler = {},
                                LogHandler logHandler = {});

    // Stops the latest run started on this engine: running nodes finish (or
    // end early when they watch the flag), nothing new starts, and the run
    // ends cancelled. Returns at once.
    void cancel();

    // The context of the latest run, if any.
    std::shared_ptr<LiveExecutionContext> context() const;

private:
    ExecutionRun run(std::shared_ptr<const RunGraph> graph, const std::optional<QUuid>& triggerNodeID,
                     const Payload& payload, bool paced, const NodeExecutorRegistry& registry,
                     const WallClock& clock, const SubflowCallStack& callStack,
                     std::shared_ptr<InvocationBudget> invocationBudget, StatusHandler statusHandler,
                     RecordHandler recordHandler, LogHandler logHandler);

    Dependencies m_dependencies;
    mutable std::mutex m_mutex;
    std::shared_ptr<LiveExecutionContext> m_context;
};
