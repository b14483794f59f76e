#pragma once

#include "engine/nodeexecutor.h"
#include "platform/optionalservice.h"
#include "platform/required.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ExecutionRunSaving;
class NodeExecutorRegistry;
class RunLauncher;
class NodeTypeRegistry;
class NotificationCenter;
class TriggerLoopBreaker;
class WallClock;
class WorkerPool;

// The sub-flow node ("action.run_ferrowisp"): runs up to three saved flows
// at once as child runs of the calling run, each started from its first
// entry node with an input built by the node's input mode, guarded against
// cycles, deep nesting and runaway fan-out (a budget shared by the whole run
// tree), and collects each child's result and the outputs of its last nodes.
//
// Output: "outlet_done" carries one entry per call under its namespace plus
// "ranFlows" (or, for one call that completed, that child's end payload
// itself); "outlet_passthrough" the input unchanged. Refused calls throw the
// first refusal under the "stop" policy (after the other children ran) and
// are listed with their error under "continue".
//
// Child values whose JSON form is longer than 64 KiB are moved to files in
// <spill folder>/<calling run id>/<one folder per execution>/, which goes with
// the calling run when its history is deleted.
//
// The executor holds no state between executions and may serve several runs
// at once. While its children run, the node's worker gives its pool slot back.
class RunFerrowispExecutor final : public NodeExecutor {
public:
    // The saved flows among `ids` (ids that name none left out), read
    // together; called on the worker with the ids an execution calls, and
    // with the ids of a call chain named in a cycle error. Throws when the
    // flows cannot be read.
    using FlowLookup = RequiredCall<QList<WorkflowSnapshot>(const QList<QUuid>& ids)>;

    struct Setup {
        FlowLookup flowLookup;
        QString spillDirectory;
        // Executors of the child runs (the registry this executor serves
        // in); it must outlive every execution.
        Required<const NodeExecutorRegistry> childExecutors;
        Required<ExecutionRunSaving> runStore;
        Required<NotificationCenter> notifications;
        Required<const NodeTypeRegistry> types;
        Required<TriggerLoopBreaker> loopBreaker;
        Required<const WallClock> childClock;
        bool persistChildRuns = true;
        // The children's pool. Optional by design: without it, each
        // execution's children run on the pool of its calling task (on the
        // process's pool when the caller is on none).
        OptionalService<WorkerPool> pool;
    };

    explicit RunFerrowispExecutor(Setup setup);
    ~RunFerrowispExecutor() override;

    // The application's executor, serving in `executors` (which then runs
    // the children too): flows as last saved in the shared database, spills
    // under ExecutionStore::defaultChildSpillRoot(), child runs stored in the
    // shared execution store. These services are the process-wide ones
    // because the executor runs on run threads that no owner reaches.
    static std::shared_ptr<RunFerrowispExecutor> makeDefault(const NodeExecutorRegistry& executors);

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The payload key of the warning that the children were cancelled.
    static QString cancellationWarning();

private:
    Setup m_setup;
    // Child runs, from their engine to their saved record.
    std::unique_ptr<RunLauncher> m_launcher;
};
