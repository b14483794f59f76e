#pragma once

#include "engine/invocationbudget.h"
#include "engine/logline.h"
#include "engine/subflowcallstack.h"
#include "model/nodeexecutionstatus.h"

#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

class WallClock;

// A run as its executors see it: which flow runs, how it was reached through
// nested flow calls, the shared child-run budget, whether the run was
// stopped, and where node statuses and live log lines go. Every method may be
// called from any thread, by several node tasks at once.
class ExecutionContext {
public:
    virtual ~ExecutionContext() = default;

    virtual std::optional<QUuid> workflowID() const = 0;
    virtual const SubflowCallStack& callStack() const = 0;
    virtual std::shared_ptr<InvocationBudget> invocationBudget() const = 0;

    // True once the run was asked to stop; executors that loop or wait poll
    // it, or wait with stopToken() (a std::condition_variable_any wait, a
    // std::stop_callback, WallClock::sleepFor) to be woken at once.
    virtual bool isCancelled() const = 0;
    virtual std::stop_token stopToken() const = 0;

    virtual void reportStatus(const QUuid& nodeID, const NodeExecutionStatus& status) = 0;
    // Dropped when the run has no live log.
    virtual void log(const LogLine& line) = 0;

    // The id of the run being built.
    virtual QUuid runID() const = 0;
    // Whether someone watches this run live in an editor and can answer it
    // (continue a breakpoint); unattended runs must not wait for a person.
    virtual bool isAttended() const = 0;
    // Shows (or clears, with no text) a short note on the node's card. The
    // change is carried to the main thread; the caller never waits for it.
    virtual void setNodeAnnotation(const QUuid& nodeID, const std::optional<QString>& text) = 0;
    // The run's clock, for executors that wait or time out.
    virtual const WallClock& clock() const = 0;
};
