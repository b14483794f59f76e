#pragma once

// The editor model over real parts: its own catalogue of small test node
// types and executors, the real engine on a small pool, a real SQLite file
// behind the execution store and the preview cache, a real run registry, a
// manual clock and scheduler, and fakes only for the trigger coordinator,
// the confirmation dialog and the keep-awake holds.

#include "editortestkit.h"
#include "engine/breakpointtable.h"
#include "engine/executioncontext.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runlauncher.h"
#include "engine/runregistry.h"
#include "engine/subflowplayback.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "platform/backgroundqueue.h"
#include "platform/keepawakemanager.h"
#include "platform/notificationcenter.h"
#include "store/executionstore.h"
#include "store/previewflowcache.h"
#include "store/viewers/filelogstore.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "support/enginetestkit.h"
#include "support/manualtimeoutscheduler.h"
#include "support/temporarydatabase.h"
#include "ui/editor/confirmationpresenter.h"
#include "ui/editor/triggerarming.h"
#include "ui/editor/workflowviewmodel.h"

#include <QTest>

#include <condition_variable>
#include <mutex>

class RecordingArming final : public TriggerArming {
public:
    bool isArmed(const QUuid& id) const override { return armed.contains(id); }
    void arm(const std::shared_ptr<Workflow>& flow) override
    {
        calls << "arm";
        armed.insert(flow->id());
    }
    void disarm(const QUuid& id) override
    {
        calls << "disarm";
        armed.remove(id);
    }
    void updateTriggerNode(const Workflow&, const QUuid& nodeID) override { updated << nodeID; }
    void refresh(const std::shared_ptr<Workflow>&) override { calls << "refresh"; }
    QSet<QUuid> armed;
    QStringList calls;
    QList<QUuid> updated;
};

class AnsweringPresenter final : public ConfirmationPresenter {
public:
    bool confirm(const Request& request) override
    {
        asked << request;
        return answer;
    }
    bool answer = false;
    QList<Request> asked;
};

// Holds whose time left the test sets; change() posts as the manager does.
class FakeKeepAwake final : public KeepAwakeControlling {
public:
    bool acquire(const QUuid& id, const QString&, double) override { return held.insert(id, std::nullopt), true; }
    void release(const QUuid& id, std::optional<quint64>) override
    {
        released << id;
        held.remove(id);
    }
    int releaseAll() override { return std::exchange(held, {}).size(); }
    std::optional<double> remaining(const QUuid& id) const override
    {
        const auto deadline = held.value(id);
        if (!deadline)
            return std::nullopt;
        return std::max(0.0, double(clock->now().msecsTo(*deadline)) / 1000.0);
    }
    std::optional<double> longestRemaining() const override { return std::nullopt; }
    bool isHeld(const QUuid& id) const override { return held.contains(id); }
    int holdCount() const override { return int(held.size()); }

    const WallClock* clock = nullptr;
    QHash<QUuid, std::optional<QDateTime>> held;
    QList<QUuid> released;
};

// A gate a node waits at until the test opens it (or its run stops).
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait(std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        m_waiting++;
        m_changed.notify_all();
        m_changed.wait(lock, stop, [&] { return m_open; });
        m_waiting--;
    }
    bool waitForWaiter()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

struct ModelFixture : ::testing::Test {
    ModelFixture()
    {
        pool.setMaxThreadCount(3);
        defineEditorType(types, "trigger.manual", NodeCategory::Trigger, 0, 1, "Manual");
        defineEditorType(types, "test.step", NodeCategory::Action, 1, 1, "Step");
        defineEditorType(types, "test.gate", NodeCategory::Action, 1, 1, "Gate");
        defineEditorType(types, "test.pause", NodeCategory::Action, 1, 1, "Pause");
        defineEditorType(types, "test.fail", NodeCategory::Action, 1, 1, "Fail");
        defineEditorType(types, "utility.timer", NodeCategory::Utility, 1, 1, "Timer");
        defineEditorType(types, "utility.log_viewer", NodeCategory::Utility, 1, 1, "Log Viewer");
        defineEditorType(types, "action.keep_awake", NodeCategory::Action, 1, 1, "Keep Awake");
        executors.registerExecutor("trigger.manual", step());
        executors.registerExecutor("test.step", step());
        executors.registerExecutor("utility.log_viewer", step());
        executors.registerExecutor("test.gate", std::make_shared<FunctionExecutor>(
            [this](const WorkflowNodeData&, const Payload& input, ExecutionContext& context) {
                gate.wait(context.stopToken());
                return NodeOutput::payload(input);
            }));
        // Waits at the model's breakpoint table as a breakpoint node does.
        executors.registerExecutor("test.pause", std::make_shared<FunctionExecutor>(
            [this](const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) {
                breakpoints.wait(context.runID(), node.id, context.stopToken());
                return NodeOutput::payload(input);
            }));
        executors.registerExecutor("test.fail", std::make_shared<FunctionExecutor>(
            [](const WorkflowNodeData&, const Payload&, ExecutionContext&) -> NodeOutput {
                throw std::runtime_error("disk full");
            }));
        executors.registerExecutor("utility.timer", std::make_shared<FunctionExecutor>(
            [](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) {
                if (node.config.value("mode").stringValue() != QStringLiteral("stop"))
                    return NodeOutput::payload(input);
                return NodeOutput::payload(Payload{{"durationFormatted", PayloadValue::string("5.0s")},
                                                   {"timerName", PayloadValue::string("Timer 1")}});
            }));
        keepAwake->clock = &clock;
    }

    static std::shared_ptr<FunctionExecutor> step()
    {
        return std::make_shared<FunctionExecutor>([](const WorkflowNodeData& node, const Payload& input, ExecutionContext&) {
            return NodeOutput::payload(input.merging(Payload{{nameOf(node), PayloadValue::string("ran")}}));
        });
    }

    WorkflowViewModel::Dependencies dependencies()
    {
        WorkflowViewModel::Dependencies deps{
            .executions = executions,
            .historyReads = historyReads,
            .registry = registry,
            .executors = executors,
            .types = types,
            .clock = clock,
            .scheduler = scheduler,
            .keepAwake = keepAwake,
            .notifications = center,
            .previewCache = cache,
            .viewers = ViewerStores{logViewers, fileLogs, timeSeries},
            .breakpoints = breakpoints,
            .playback = playback,
            .engine = engineDependencies(),
            .launcher = launcher,
            .triggers = &arming,
            .confirmations = &presenter,
            .pacedRuns = false,
        };
        return deps;
    }

    WorkflowEngine::Dependencies engineDependencies()
    {
        return WorkflowEngine::Dependencies{
            .pool = pool, .loopBreaker = breaker, .types = types, .executors = executors, .clock = clock};
    }

    // The model over `kit.flow`, with its first history page read.
    WorkflowViewModel& open()
    {
        model = std::make_unique<WorkflowViewModel>(kit.flow, dependencies());
        settle();
        return *model;
    }

    // Lets the model's background reads and the engine's queued reports in.
    void settle()
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !model->history().isLoading() && !model->history().isTakingInRuns(); }, 10000));
    }
    // Stores a run of the flow and announces it as the launcher does.
    ExecutionRun announcedRun(double secondsAgo)
    {
        const ExecutionRun run = storedRun(secondsAgo);
        center.post(Notifications::workflowRunFinished, nullptr,
                    {{QStringLiteral("workflowID"), QVariant::fromValue(kit.flow->id())},
                     {QStringLiteral("runID"), QVariant::fromValue(run.id)}});
        return run;
    }
    bool waitIdle()
    {
        return QTest::qWaitFor([&] { return !model->session().isRunning() && registry.activeRuns().isEmpty(); }, 10000);
    }

    // A stored run of the flow, started `secondsAgo` before the clock's now.
    ExecutionRun storedRun(double secondsAgo, ExecutionRunStatus status = ExecutionRunStatus::Completed)
    {
        ExecutionRun run{QUuid::createUuid(), kit.flow->id(), clock.now().addMSecs(qint64(-secondsAgo * 1000)),
                         clock.now(), status, {}};
        EXPECT_TRUE(executions.save(run).has_value());
        return run;
    }

    NodeTypeRegistry types;
    NodeExecutorRegistry executors;
    // The model's own: nothing a test leaves in them reaches the next. They
    // outlive the pool, whose runs may still wait at a breakpoint.
    BreakpointTable breakpoints;
    LogViewerStore logViewers;
    FileLogStore fileLogs;
    TimeSeriesStore timeSeries;
    SubflowPlaybackSink playback;
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    TriggerLoopBreaker breaker{clock};
    WorkerPool pool;
    TemporaryDatabase db;
    ExecutionStore executions{db.manager(), db.folder() + "/blobs", db.folder() + "/spill"};
    // After the store: closed, and its reads waited for, before the store goes.
    BackgroundQueue historyReads{QStringLiteral("run-history-reads"), 1};
    RunRegistry registry{clock};
    NotificationCenter center;
    LiveFlows liveFlows;
    PreviewFlowCache cache{db.manager(), center, liveFlows, &scheduler};
    // The application's launcher of editor runs, which outlives the models.
    RunLauncher launcher{RunLauncher::Dependencies{
        .runs = executions, .registry = &registry, .notifications = center, .engine = engineDependencies()}};
    RecordingArming arming;
    AnsweringPresenter presenter;
    std::shared_ptr<FakeKeepAwake> keepAwake = std::make_shared<FakeKeepAwake>();
    Gate gate;
    EditorFlow kit{types, clock};
    std::unique_ptr<WorkflowViewModel> model;
};
