#pragma once

#include "engine/executionrun.h"
#include "engine/liveexecutioncontext.h"
#include "engine/runrequest.h"
#include "platform/optionalservice.h"
#include "platform/required.h"

#include <QFuture>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ExecutionRunSaving;
class NodeExecutorRegistry;
class NodeTypeRegistry;
class TriggerLoopBreaker;
class WallClock;
class WorkerPool;
struct RunGraph;
class WorkflowNode;

// Runs one flow from its trigger: every node runs as a task on the worker
// pool as soon as all of its inputs are settled, results are taken in one at
// a time, branches, loops, disabled nodes and failures steer what runs next,
// and the finished ExecutionRun is returned. run() blocks its calling thread,
// so the main thread uses start() instead; when the calling thread is a pool
// task itself (a sub-flow's child run) it gives its slot back while it waits.
class WorkflowEngine {
    // The run's picture of the flow (shared by every run of the same
    // version) and, for a live flow, its node objects for card annotations.
    using LiveNodes = std::vector<QPointer<WorkflowNode>>;
    struct Picture {
        std::shared_ptr<const RunGraph> graph;
        std::shared_ptr<const LiveNodes> liveNodes;
    };

public:
    using StatusHandler = RunRequest::StatusHandler;
    using LogHandler = RunRequest::LogHandler;
    using RecordHandler = RunRequest::RecordHandler;

    // What every run of this engine uses; the request says what to run.
    struct Dependencies {
        Required<WorkerPool> pool;
        Required<TriggerLoopBreaker> loopBreaker;
        Required<const NodeTypeRegistry> types;
        Required<const NodeExecutorRegistry> executors;
        // Every time the runs read or wait for (paced runs, breakpoints).
        Required<const WallClock> clock;
        // Optional by design: when set, every finished run is saved through it.
        OptionalService<ExecutionRunSaving> saver;
    };

    explicit WorkflowEngine(Dependencies dependencies);
    ~WorkflowEngine();

    // Runs the flow of `request` to its end on the calling thread and returns
    // the finished run.
    ExecutionRun run(RunRequest request);

    // Starts the run on a pool thread and returns at once: for callers on the
    // main thread, which must never wait for a run. A live flow is read here,
    // on the calling thread that owns it. The engine and what the request
    // points to must outlive the run.
    QFuture<ExecutionRun> start(RunRequest request);
    // The same, handing the finished run to `done` on the pool thread that
    // ran it (which then hops where it needs, through a hand-over of its
    // own, rather than through the future's).
    void start(RunRequest request, std::function<void(ExecutionRun run)> done);

    // A run whose flow has been read on the calling thread (which owns a
    // live flow), to be started later from any thread: the run launcher reads
    // the flow as the run is asked for and starts it from its save worker
    // once the running record is stored, without a turn of the main thread.
    class Prepared {
        friend class WorkflowEngine;
        Picture picture;
        RunRequest request;
    };
    Prepared prepare(RunRequest request) const;
    void start(Prepared prepared, std::function<void(ExecutionRun run)> done);

    // Stops the latest run started on this engine: running nodes finish (or
    // end early when they watch the flag), nothing new starts, and the run
    // ends cancelled. Returns at once.
    void cancel();

    // The context of the latest run, if any.
    std::shared_ptr<LiveExecutionContext> context() const;

private:
    Picture graphOf(const RunRequest& request) const;
    ExecutionRun run(Picture picture, RunRequest request);

    Dependencies m_dependencies;
    mutable std::mutex m_mutex;
    std::shared_ptr<LiveExecutionContext> m_context;
};
