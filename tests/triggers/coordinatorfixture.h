#pragma once

#include "../support/builtinregistryscope.h"
#include "../support/coordinatordependencies.h"
#include "../support/enginetestkit.h"
#include "../support/loopbackexchange.h"
#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"
#include "../support/temporarydatabase.h"

#include "engine/nodeexecutorregistry.h"
#include "engine/runregistry.h"
#include "engine/selfeventsuppressor.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"
#include "platform/wallclock.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

// A trigger that fires only when a test tells it to.
class FakeTrigger final : public TriggerProtocol {
public:
    explicit FakeTrigger(QString typeID, int* liveCount) : typeID(std::move(typeID)), m_live(liveCount) { }
    void start() override
    {
        started = true;
        ++*m_live;
    }
    void stop() override
    {
        if (started)
            --*m_live;
        started = false;
    }
    void emitFire(const Payload& payload) { fire(payload); }

    QString typeID;
    bool started = false;

private:
    int* m_live;
};

// A gate that blocking executors wait at until the test opens it (or their
// run is cancelled).
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Executors that come later wait again.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
    }
    void wait(const ExecutionContext& context)
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, context.stopToken(), [&] { return m_open; });
        --m_waiting;
    }
    int waiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// A real database, stores and engine, a manual clock and scheduler, and fake
// triggers behind the coordinator.
class CoordinatorFixture : public ::testing::Test {
protected:
    CoordinatorFixture()
        : settings(std::make_unique<QSettings>(settingsFolder.filePath(QStringLiteral("prefs.ini")),
                                               QSettings::IniFormat)),
          preferences(std::move(settings))
    {
        pool.setMaxThreadCount(4);
        registerEngineExecutors(executors);
        executors.registerExecutor(QStringLiteral("utility.log"),
                                   std::make_shared<FunctionExecutor>([this](const WorkflowNodeData&,
                                                                             const Payload& input,
                                                                             ExecutionContext& context) {
                                       if (blockRuns)
                                           gate.wait(context);
                                       return NodeOutput::payload(input);
                                   }));
        makeCoordinator();
        center.addObserver(QString(), &observerContext, [this](const Notification& n) {
            notices << n.name + u' ' + n.userInfo.value(QStringLiteral("workflowID")).toUuid().toString();
        });
    }

    // `fireSlice`: how long the fires waiting for the main thread are
    // handled before it gets a turn for other work.
    void makeCoordinator(std::chrono::milliseconds fireSlice = std::chrono::milliseconds(8))
    {
        auto deps = coordinatorDependencies(
            store, executions, registry, preferences, executors, scope.registry(), clock, scheduler, breaker,
            suppressor, center, pool, [this](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
                if (realTrigger) {
                    if (auto trigger = realTrigger(node))
                        return trigger;
                }
                if (node->typeID() == u"trigger.input")
                    return nullptr;
                auto trigger = std::make_unique<FakeTrigger>(node->typeID(), &liveTriggers);
                triggers.insert(node->id(), trigger.get());
                ++madeTriggers;
                return trigger;
            });
        deps.fireSlice = fireSlice;
        coordinator = std::make_unique<TriggerCoordinator>(std::move(deps));
        coordinator->loopPauseNotifier = [this](const QString& name) { pauseNotices << name; };
    }

    ~CoordinatorFixture() override
    {
        gate.open();
        coordinator.reset();
        pool.waitForDone();
    }

    // A stored flow with one node per type, trigger first, joined in a chain.
    std::shared_ptr<Workflow> makeFlow(const QStringList& types, bool enabled = true, bool save = true)
    {
        auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Flow"), scope.registry(),
                                               SystemClock::shared());
        QUuid previous;
        for (const QString& type : types) {
            const auto node = flow->addNode(type, QPointF(100.0 * flow->nodes().size(), 0));
            if (!previous.isNull())
                flow->addConnection(previous, QStringLiteral("outlet_output"), node->id(), QStringLiteral("inlet_input"));
            previous = node->id();
        }
        flow->setEnabled(enabled);
        if (save) {
            // Stored as the library stores a new flow: the object knows the
            // revision it wrote, so copies taken of it later are its own.
            const auto saved = store.saveRevision(flow->snapshot());
            EXPECT_TRUE(saved.has_value());
            if (saved)
                flow->noteRead(*saved);
        }
        return flow;
    }

    QUuid nodeOfType(const Workflow& flow, const QString& type) const
    {
        for (const auto& node : flow.nodes()) {
            if (node->typeID() == type)
                return node->id();
        }
        return {};
    }

    std::optional<bool> storedEnabled(const QUuid& id)
    {
        QCoreApplication::processEvents();
        auto flow = store.workflow(id);
        if (!flow)
            return std::nullopt;
        return (*flow)->isEnabled();
    }

    QList<ExecutionRunSummary> storedRuns(const QUuid& workflowID)
    {
        auto runs = executions.runs(workflowID, 100, 0);
        EXPECT_TRUE(runs.has_value());
        return runs.value_or(QList<ExecutionRunSummary>());
    }

    FakeTrigger* triggerOf(const QUuid& nodeID) const { return triggers.value(nodeID); }

    BuiltInRegistryScope scope;
    TemporaryDatabase database;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    WorkflowStore store{database.manager(), clock};
    QTemporaryDir blobFolder;
    ExecutionStore executions{database.manager(), blobFolder.path()};
    RunRegistry registry{clock};
    QTemporaryDir settingsFolder;
    std::unique_ptr<QSettings> settings;
    Preferences preferences;
    NodeExecutorRegistry executors;
    ManualTimeoutScheduler scheduler;
    TriggerLoopBreaker breaker{clock};
    SelfEventSuppressor suppressor{clock};
    NotificationCenter center;
    QObject observerContext;
    WorkerPool pool;
    Gate gate;
    std::atomic<bool> blockRuns{false};
    int liveTriggers = 0;
    int madeTriggers = 0;  // a restarted trigger is a new one
    QHash<QUuid, FakeTrigger*> triggers;
    QStringList pauseNotices;
    QStringList notices;
    // The real trigger of a node where a test gives one; fakes for the rest.
    std::function<std::unique_ptr<TriggerProtocol>(const WorkflowNodePtr& node)> realTrigger;
    std::unique_ptr<TriggerCoordinator> coordinator;
};
