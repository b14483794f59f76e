#pragma once

#include "engine/invocationbudget.h"
#include "engine/liveexecutioncontext.h"
#include "engine/nodeexecutionrecord.h"
#include "engine/subflowcallstack.h"
#include "model/payload.h"

#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

class Workflow;
struct WorkflowSnapshot;

// Everything one run of a flow is made of. Only the flow is required; every
// other field has a default. The request does not own the flow: it must
// outlive the run. The executors and the clock are the engine's.
struct RunRequest {
    using StatusHandler = LiveExecutionContext::StatusHandler;
    using LogHandler = LiveExecutionContext::LogHandler;
    using RecordHandler = std::function<void(const NodeExecutionRecord& record)>;

    // The flow to run: a live flow, read on the calling thread (which must
    // own it), or a value of one taken earlier on its thread
    // (Workflow::snapshot()), so the run itself can go to a worker. A run of
    // a value shows no card annotations.
    std::variant<const Workflow*, const WorkflowSnapshot*> flow = static_cast<const Workflow*>(nullptr);
    // Without a trigger node every enabled entry node starts.
    std::optional<QUuid> triggerNodeID;
    Payload payload;
    // A paced run (shown live in the editor) shows each node with inputs as
    // incoming for 0.5 s and each executed node running for at least 0.15 s,
    // pauses 0.2 s between loop iterations, and lets breakpoints wait for the
    // user; every such wait goes through the engine's clock.
    bool paced = false;
    // The flows that led to this run (a sub-flow's child run), outermost first.
    SubflowCallStack callStack;
    // The child-run budget shared with the runs above; a fresh one when absent.
    std::shared_ptr<InvocationBudget> invocationBudget;
    StatusHandler statusHandler;
    RecordHandler recordHandler;
    LogHandler logHandler;
    // The run's id when the caller made it (to know the run before it ends);
    // a fresh one otherwise.
    std::optional<QUuid> runID;
    // The run's own stop source, when the caller keeps it to stop exactly
    // this run; a fresh one otherwise (WorkflowEngine::cancel() stops it).
    std::optional<std::stop_source> stopSource;
};
