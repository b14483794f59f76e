// The coordinator's run paths: headless and streamed runs of fired triggers,
// agent runs raced against a time-out, manual runs and the loop pause.

#include "triggers/triggercoordinator.h"

#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runregistry.h"
#include "engine/triggerloopbreaker.h"
#include "platform/wallclock.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/photoscratchstore.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/triggertestpayloads.h"
#include "triggers/entrynodes.h"

#include <QCoreApplication>
#include <QPromise>

namespace {

constexpr double kScratchCleanupDelaySeconds = 120.0;
const QString kAgentMark = QStringLiteral("_runBy:agent");

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template <typename T>
QFuture<T> finishedFuture(const T& value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

QFuture<void> finishedVoidFuture()
{
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

}  // namespace

struct TriggerCoordinator::ManualRun {
    QPromise<void> promise;
    std::shared_ptr<WorkflowEngine> engine;
};

ExecutionRun runWithID(const ExecutionRun& run, const QUuid& id)
{
    if (run.id == id)
        return run;
    ExecutionRun copy = run;
    copy.id = id;
    return copy;
}

// --- shared pieces of every run path ---

void TriggerCoordinator::resetNodeStatuses(const Workflow& workflow)
{
    for (const WorkflowNodePtr& node : workflow.nodes())
        node->setExecutionStatus(NodeExecutionStatus::idle());
}

ExecutionRun TriggerCoordinator::placeholderRun(const QUuid& workflowID) const
{
    return ExecutionRun::started(workflowID, m_deps.clock->now());
}

ExecutionRun TriggerCoordinator::finalRun(const ExecutionRun& placeholder, const ExecutionRun& engineRun) const
{
    ExecutionRun run;
    run.id = placeholder.id;
    run.workflowID = placeholder.workflowID;
    run.startTime = placeholder.startTime;
    run.endTime = engineRun.endTime.value_or(m_deps.clock->now());
    run.status = engineRun.status;
    run.nodeResults = engineRun.nodeResults;
    return run;
}

void TriggerCoordinator::postRunNotification(const QString& name, const QUuid& workflowID)
{
    m_deps.notifications->post(name, nullptr, {{QStringLiteral("workflowID"), QVariant::fromValue(workflowID)}});
}

void TriggerCoordinator::cleanUpScratchCopy(const Payload& payload)
{
    const auto value = payload.valueAtPath(QStringLiteral("filePath"));
    const auto path = value ? value->stringValue() : std::nullopt;
    if (!path || !PhotoScratchStore::isScratchFile(*path))
        return;
    const QString scratch = *path;
    m_deps.scheduler->schedule(QUuid::createUuid(), kScratchCleanupDelaySeconds,
                               [scratch] { PhotoScratchStore::removeScratchFile(scratch); });
}

void TriggerCoordinator::finishRun(const QUuid& workflowID, const Payload& payload, RunRegistry* registry,
                                   const std::optional<QUuid>& registryRunID)
{
    postRunNotification(Notifications::workflowRunFinished, workflowID);
    cleanUpScratchCopy(payload);
    if (registry && registryRunID)
        registry->endRun(*registryRunID);
}

std::shared_ptr<WorkflowEngine> TriggerCoordinator::startEngineRun(const std::shared_ptr<Workflow>& flow,
                                                                   const std::optional<QUuid>& triggerNodeID,
                                                                   const Payload& payload, RunRegistry* registry,
                                                                   const std::optional<QUuid>& registryRunID,
                                                                   RunDone done)
{
    // An engine per run, so stopping one run (a manual run asked twice) never
    // reaches another run of the coordinator.
    auto engine = std::make_shared<WorkflowEngine>(m_deps.engine);
    QPointer<Workflow> weakFlow(flow.get());
    QPointer<RunRegistry> weakRegistry(registry);
    WorkflowEngine::StatusHandler status = [weakFlow, weakRegistry, registryRunID](const QUuid& nodeID,
                                                                                    const NodeExecutionStatus& s) {
        // Reported from the engine's workers; nodes and the registry belong to
        // the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weakFlow, weakRegistry, registryRunID, nodeID, s] {
                if (weakFlow) {
                    if (const WorkflowNodePtr node = weakFlow->node(nodeID))
                        node->setExecutionStatus(s);
                }
                if (weakRegistry && registryRunID)
                    weakRegistry->updateProgress(*registryRunID, nodeID, s);
            },
            Qt::QueuedConnection);
    };
    QFuture<ExecutionRun> future = engine->start({ .flow = flow.get(), .triggerNodeID = triggerNodeID,
                                                   .payload = payload, .registry = m_deps.executors,
                                                   .clock = m_deps.clock, .statusHandler = std::move(status) });
    // The flow object stays alive (and keeps showing statuses) until the run
    // is handed back.
    future.then(this, [engine, flow, done = std::move(done)](const ExecutionRun& run) { done(run); });
    return engine;
}

// --- headless and streamed runs ---

void TriggerCoordinator::runHeadless(const std::shared_ptr<Workflow>& workflow, const QUuid& triggerNodeID,
                                     const Payload& payload)
{
    resetNodeStatuses(*workflow);
    const QUuid registryRunID = m_deps.registry->beginRun(workflow->id());
    const ExecutionRun placeholder = placeholderRun(workflow->id());
    post([this, workflow, registryRunID, triggerNodeID, placeholder, payload] {
        runHeadlessTask(workflow, registryRunID, triggerNodeID, placeholder, payload);
    });
}

void TriggerCoordinator::runHeadlessTask(const std::shared_ptr<Workflow>& fired, const QUuid& registryRunID,
                                         const QUuid& triggerNodeID, const ExecutionRun& placeholder,
                                         const Payload& payload)
{
    // The stored flow runs when it still holds the trigger node: edits saved
    // since arming take effect without re-arming.
    std::shared_ptr<Workflow> running = fired;
    if (auto loaded = m_deps.store->loadAll()) {
        for (auto& flow : *loaded) {
            if (flow->id() == fired->id() && flow->node(triggerNodeID)) {
                running = std::shared_ptr<Workflow>(std::move(flow));
                break;
            }
        }
    }
    resetNodeStatuses(*running);
    (void)m_deps.executions->save(placeholder);
    postRunNotification(Notifications::workflowRunStarted, running->id());
    const QUuid workflowID = running->id();
    startEngineRun(running, triggerNodeID, payload, m_deps.registry, registryRunID,
                   [this, placeholder, workflowID, payload, registryRunID](const ExecutionRun& run) {
                       if (auto saved = m_deps.executions->save(finalRun(placeholder, run)); !saved) {
                           qWarning().noquote() << "[Ferrowisps] Failed to save headless execution: "
                                                       + saved.error().errorDescription();
                       }
                       finishRun(workflowID, payload, m_deps.registry, registryRunID);
                   });
}

void TriggerCoordinator::runStreaming(const QUuid& workflowID, const std::shared_ptr<Workflow>& workflow,
                                      const QUuid& triggerNodeID, const Payload& payload)
{
    if (m_streamingInProgress.contains(workflowID))
        return;
    setStreaming(workflowID, true);
    if (WorkflowViewModelHandle* model = activeViewModel(workflowID))
        model->startStreamingGlow(triggerNodeID);
    if (!m_streamRunTokens.contains(workflowID)) {
        m_streamRunTokens.insert(workflowID, m_deps.registry->beginRun(workflowID));
        emit streamRunTokensChanged();
    }
    const std::optional<QUuid> registryRunID = m_streamRunTokens.value(workflowID);
    m_deps.registry->resetProgress(*registryRunID);

    post([this, workflowID, workflow, triggerNodeID, payload, registryRunID] {
        startEngineRun(workflow, triggerNodeID, payload, m_deps.registry, registryRunID,
                       [this, workflowID, payload](const ExecutionRun&) {
                           if (WorkflowViewModelHandle* model = activeViewModel(workflowID))
                               model->refreshCanvas();
                           cleanUpScratchCopy(payload);
                           setStreaming(workflowID, false);
                       });
    });
}

// --- loop pause ---

void TriggerCoordinator::pauseForLoop(const QUuid& workflowID, Workflow& workflow, const QUuid& triggerNodeID)
{
    disarm(workflowID);
    workflow.setEnabled(false);
    if (WorkflowViewModelHandle* model = activeViewModel(workflowID))
        model->setLastError(loopPauseMessage());

    const QDateTime now = m_deps.clock->now();
    ExecutionRun record = ExecutionRun::started(workflowID, now);
    const WorkflowNodePtr node = workflow.node(triggerNodeID);
    NodeExecutionRecord trigger
        = NodeExecutionRecord::started(triggerNodeID, nodeLabel(workflow, triggerNodeID),
                                       node ? node->typeID() : QString(), now);
    trigger.endTime = now;
    trigger.status = NodeExecutionStatus::failed(loopPauseMessage());
    trigger.error = loopPauseMessage();
    record.storeRecord(trigger);
    record.status = ExecutionRunStatus::Failed;
    record.endTime = m_deps.clock->now();

    post([this, record, workflowID] {
        (void)m_deps.executions->save(record);
        postRunNotification(Notifications::workflowRunFinished, workflowID);
    });
    if (loopPauseNotifier)
        loopPauseNotifier(workflow.name());
    qInfo().noquote() << QStringLiteral("[Ferrowisps] Loop breaker paused workflow '") + workflow.name()
                             + QStringLiteral("' (") + uuidText(workflowID) + QStringLiteral("): ")
                             + QString::number(TriggerLoopBreaker::loopThreshold)
                             + QStringLiteral(" consecutive fires each arrived right after the previous run completed");
}

// --- agent runs ---

bool TriggerCoordinator::agentRunsEnabled() const
{
    const QVariant stored = m_deps.preferences->value(PreferenceKeys::mcpAgentRunsEnabled);
    return stored.isValid() && m_deps.preferences->boolValue(PreferenceKeys::mcpAgentRunsEnabled, false);
}

void TriggerCoordinator::markAgentRun(ExecutionRun& run, const std::optional<QUuid>& triggerNodeID) const
{
    if (!triggerNodeID)
        return;
    const auto found = run.nodeResults.find(*triggerNodeID);
    if (found != run.nodeResults.end()) {
        NodeExecutionRecord& record = *found;
        if (!record.annotation)
            record.annotation = kAgentMark;
        else if (!record.annotation->contains(kAgentMark))
            record.annotation = *record.annotation + u' ' + kAgentMark;
        return;
    }
    const QDateTime now = m_deps.clock->now();
    NodeExecutionRecord record = NodeExecutionRecord::started(*triggerNodeID, QStringLiteral("Trigger"), QString(), now);
    record.endTime = now;
    record.status = NodeExecutionStatus::success();
    record.annotation = kAgentMark;
    run.storeRecord(record);
}

QFuture<AgentRunResult> TriggerCoordinator::runForAgent(const QUuid& workflowID, const Payload& payload,
                                                        double timeoutSeconds)
{
    WorkflowStore& store = *m_deps.store;
    ExecutionStore& executions = *m_deps.executions;
    RunRegistry& registry = *m_deps.registry;
    const QString idText = uuidText(workflowID);
    auto refuse = [](const QString& code, const QString& message) {
        return finishedFuture(AgentRunResult{AgentRunResult::Error{code, message}});
    };
    if (!agentRunsEnabled()) {
        return refuse(QStringLiteral("agent_blocked"),
                      QStringLiteral("AI Agents is turned off. Enable it in Settings to allow agent runs."));
    }
    auto loaded = store.loadAll();
    if (!loaded)
        return refuse(QStringLiteral("not_found"), QStringLiteral("Failed to load workflow ") + idText + u'.');
    std::shared_ptr<Workflow> flow;
    for (auto& candidate : *loaded) {
        if (candidate->id() == workflowID) {
            flow = std::shared_ptr<Workflow>(std::move(candidate));
            break;
        }
    }
    if (!flow)
        return refuse(QStringLiteral("not_found"), QStringLiteral("No workflow with id ") + idText + u'.');

    const QList<WorkflowNodePtr> enabled = enabledEntryNodes(*flow);
    const QString name = flow->name();
    if (!flow->isEnabled() || (enabled.isEmpty() && !entryNodesBy(*flow, *m_deps.types).isEmpty()))
        return refuse(QStringLiteral("disabled"), QStringLiteral("Workflow '") + name + QStringLiteral("' is disabled."));
    if (!flow->allowAgentRuns()) {
        QString message = QStringLiteral("Workflow '") + name
                          + QStringLiteral("' is not exposed to AI agents. Turn on \"Expose to AI agents\" for this "
                                           "workflow to let an agent run it.");
        if (::hasDestructiveNodes(flow->snapshot(), *m_deps.types))
            message += QStringLiteral(" It also contains a node that can delete files or run scripts.");
        return refuse(QStringLiteral("agent_blocked"), message);
    }
    if (registry.runningWorkflowIDs().contains(workflowID) || m_agentRunsInFlight.contains(workflowID)) {
        std::optional<QUuid> runningID;
        if (auto runs = executions.runs(workflowID, 50, 0)) {
            for (const ExecutionRunSummary& run : *runs) {
                if (run.status == u"running") {
                    runningID = run.id;
                    break;
                }
            }
        }
        return finishedFuture(AgentRunResult{
            AgentRunResult::Conflict{QStringLiteral("Workflow '") + name + QStringLiteral("' is already running."),
                                     runningID}});
    }

    setAgentRunInFlight(workflowID, true);
    const std::optional<QUuid> triggerNodeID
        = enabled.isEmpty() ? std::nullopt : std::optional<QUuid>(enabled.first()->id());
    m_deps.loopBreaker->forget(workflowID);
    const QUuid runID = QUuid::createUuid();

    // The race: whichever of the run and the time-out comes first answers;
    // both decide on the main thread, so the latch needs no lock.
    auto promise = std::make_shared<QPromise<AgentRunResult>>();
    promise->start();
    QFuture<AgentRunResult> answer = promise->future();
    auto latch = std::make_shared<bool>(false);
    const QUuid timeoutID = QUuid::createUuid();
    auto deliver = [promise, latch](const AgentRunResult& result) {
        if (*latch)
            return;
        *latch = true;
        promise->addResult(result);
        promise->finish();
    };
    m_deps.scheduler->schedule(timeoutID, timeoutSeconds,
                               [deliver, runID] { deliver(AgentRunResult{AgentRunResult::Running{runID}}); });
    runAgentTask(flow, triggerNodeID, payload, executions, runID,
                 [this, workflowID, deliver, timeoutID](const ExecutionRun& record) {
                     setAgentRunInFlight(workflowID, false);
                     deliver(AgentRunResult{AgentRunResult::Completed{record}});
                     // The losing timer has nothing left to decide.
                     m_deps.scheduler->cancel(timeoutID);
                 });
    return answer;
}

void TriggerCoordinator::runAgentTask(const std::shared_ptr<Workflow>& flow, const std::optional<QUuid>& triggerNodeID,
                                      const Payload& payload, ExecutionStore& executions, const QUuid& runID,
                                      RunDone done)
{
    const QUuid workflowID = flow->id();
    ExecutionRun placeholder = placeholderRun(workflowID);
    placeholder.id = runID;
    (void)executions.save(placeholder);
    postRunNotification(Notifications::workflowRunStarted, workflowID);

    ExecutionStore* store = &executions;
    auto headless = [this, flow, triggerNodeID, payload, store, runID, workflowID, done] {
        const QUuid registryRunID = m_deps.registry->beginRun(workflowID);
        resetNodeStatuses(*flow);
        startEngineRun(flow, triggerNodeID, payload, m_deps.registry, registryRunID,
                       [this, triggerNodeID, payload, store, runID, workflowID, registryRunID,
                        done](const ExecutionRun& run) {
                           ExecutionRun record = runWithID(run, runID);
                           markAgentRun(record, triggerNodeID);
                           if (auto saved = store->save(record); !saved) {
                               qWarning().noquote() << "[Ferrowisps] Failed to save agent execution: "
                                                           + saved.error().errorDescription();
                           }
                           finishRun(workflowID, payload, m_deps.registry, registryRunID);
                           done(record);
                       });
    };

    WorkflowViewModelHandle* model = activeViewModel(workflowID);
    if (!model) {
        headless();
        return;
    }
    QPointer<TriggerCoordinator> self(this);
    model->runAndWait(triggerNodeID, payload,
                      [self, triggerNodeID, store, runID, workflowID, done,
                       headless](const std::optional<ExecutionRun>& run) {
                          if (!self)
                              return;
                          if (!run) {
                              headless();
                              return;
                          }
                          ExecutionRun record = runWithID(*run, runID);
                          self->markAgentRun(record, triggerNodeID);
                          if (auto saved = store->save(record); !saved) {
                              qWarning().noquote() << "[Ferrowisps] Failed to save agent execution: "
                                                          + saved.error().errorDescription();
                          }
                          self->postRunNotification(Notifications::workflowRunFinished, workflowID);
                          done(record);
                      });
}

// --- manual runs ---

QFuture<void> TriggerCoordinator::runManually(const QUuid& workflowID)
{
    WorkflowStore& store = *m_deps.store;
    ExecutionStore& executions = *m_deps.executions;
    RunRegistry& registry = *m_deps.registry;
    if (const auto going = m_manualRuns.value(workflowID)) {
        if (going->engine)
            going->engine->cancel();
        return finishedVoidFuture();
    }
    if (registry.runningWorkflowIDs().contains(workflowID))
        return finishedVoidFuture();

    const QString idText = uuidText(workflowID);
    auto loaded = store.loadAll();
    if (!loaded) {
        qWarning().noquote() << QStringLiteral("[Ferrowisps] runManually: failed to load workflow ") + idText
                                    + QStringLiteral(": ") + loaded.error().errorDescription();
        return finishedVoidFuture();
    }
    std::shared_ptr<Workflow> flow;
    for (auto& candidate : *loaded) {
        if (candidate->id() == workflowID) {
            flow = std::shared_ptr<Workflow>(std::move(candidate));
            break;
        }
    }
    if (!flow) {
        qWarning().noquote() << QStringLiteral("[Ferrowisps] runManually: no workflow with id ") + idText;
        return finishedVoidFuture();
    }
    if (m_manualRuns.contains(workflowID) || registry.runningWorkflowIDs().contains(workflowID))
        return finishedVoidFuture();

    const Payload payload = simulatedTriggerPayload(*flow, *m_deps.types, m_deps.clock->now());
    auto manual = std::make_shared<ManualRun>();
    manual->promise.start();
    QFuture<void> finished = manual->promise.future();
    m_manualRuns.insert(workflowID, manual);

    resetNodeStatuses(*flow);
    RunRegistry* runs = &registry;
    ExecutionStore* records = &executions;
    const QUuid registryRunID = registry.beginRun(workflowID);
    const ExecutionRun placeholder = placeholderRun(workflowID);
    (void)executions.save(placeholder);
    postRunNotification(Notifications::workflowRunStarted, workflowID);
    manual->engine = startEngineRun(
        flow, std::nullopt, payload, runs, registryRunID,
        [this, placeholder, records, runs, registryRunID, workflowID, payload, manual](const ExecutionRun& run) {
            if (auto saved = records->save(finalRun(placeholder, run)); !saved) {
                qWarning().noquote() << "[Ferrowisps] Failed to save manual execution: "
                                            + saved.error().errorDescription();
            }
            finishRun(workflowID, payload, runs, registryRunID);
            if (m_manualRuns.value(workflowID) == manual)
                m_manualRuns.remove(workflowID);
            manual->promise.finish();
        });
    return finished;
}
