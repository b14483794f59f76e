#pragma once

#include "engine/executioncontext.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "platform/wallclock.h"

#include <functional>
#include <stop_token>

// The context of one run, made by the engine at the start of the run. Its
// identity, stack, budget and handlers never change; the stop flag is set at
// most once and never cleared.
class LiveExecutionContext final : public ExecutionContext {
public:
    using StatusHandler = std::function<void(const QUuid& nodeID, const NodeExecutionStatus& status)>;
    using LogHandler = std::function<void(const LogLine& line)>;
    using AnnotationHandler = std::function<void(const QUuid& nodeID, const std::optional<QString>& text)>;

    struct Setup {
        std::optional<QUuid> workflowID;
        QUuid runID;
        SubflowCallStack callStack;
        // The sub-flow budget of the run tree this run belongs to. Optional
        // by design: without it, the run starts a budget of its own.
        OptionalShared<InvocationBudget> invocationBudget;
        // Optional by design: without them, the run's node statuses, log
        // lines and card annotations are told to no one.
        OptionalCall<void(const QUuid& nodeID, const NodeExecutionStatus& status)> statusHandler;
        OptionalCall<void(const LogLine& line)> logHandler;
        OptionalCall<void(const QUuid& nodeID, const std::optional<QString>& text)> annotationHandler;
        // Every time the run's nodes read or wait for.
        Required<const WallClock> clock;
        bool attended = false;
        // The run's own stop source, when the caller keeps one to stop exactly
        // this run; a fresh one otherwise.
        std::optional<std::stop_source> stopSource;
    };

    explicit LiveExecutionContext(Setup setup);

    std::optional<QUuid> workflowID() const override { return m_setup.workflowID; }
    const SubflowCallStack& callStack() const override { return m_setup.callStack; }
    std::shared_ptr<InvocationBudget> invocationBudget() const override { return m_setup.invocationBudget.shared(); }

    bool isCancelled() const override { return m_stopSource.stop_requested(); }
    std::stop_token stopToken() const override { return m_stopSource.get_token(); }
    // Stops the run: sets the flag and wakes every wait that watches it.
    void cancel() { m_stopSource.request_stop(); }

    void reportStatus(const QUuid& nodeID, const NodeExecutionStatus& status) override;
    void log(const LogLine& line) override;
    bool hasLogHandler() const { return bool(m_setup.logHandler); }

    QUuid runID() const override { return m_setup.runID; }
    bool isAttended() const override { return m_setup.attended; }
    void setNodeAnnotation(const QUuid& nodeID, const std::optional<QString>& text) override;
    // Whether anyone is shown live annotations: a loop that has no one to
    // tell need not write its progress text on every iteration.
    bool hasAnnotationHandler() const { return bool(m_setup.annotationHandler); }
    const WallClock& clock() const override { return *m_setup.clock; }

private:
    Setup m_setup;
    std::stop_source m_stopSource;
};
