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
#include "store/storedflowreader.h"
#include "store/workflowstore.h"
#include "triggers/triggertestpayloads.h"
#include "triggers/entrynodes.h"

#include "engine/runlauncher.h"
#include "model/uuidtext.h"

#include <QCoreApplication>
#include <QPromise>

namespace {

constexpr double kScratchCleanupDelaySeconds = 120.0;
const QString kAgentMark = QStringLiteral("_runBy:agent");

template <typename T>
QFuture<T> finishedFuture(const T& value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

// A run's flow read on the main thread, where waiting is allowed: at quit.
StoredFlowReader::Outcome readStoredFlowHere(WorkflowStore& store, const QUuid& id)
{
    auto stored = store.snapshot(id);
    if (!stored)
        return std::unexpected(stored.error().errorDescription());
    return std::move(*stored);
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
    std::stop_source stop;
};

void TriggerCoordinator::postRunNotification(const QString& name, const QUuid& workflowID,
                                             const std::optional<QUuid>& runID)
{
    QVariantMap about{{QStringLiteral("workflowID"), QVariant::fromValue(workflowID)}};
    if (runID)
        about.insert(QStringLiteral("runID"), QVariant::fromValue(*runID));
    m_deps.notifications->post(name, nullptr, about);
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

// --- headless and streamed runs ---

void TriggerCoordinator::runHeadless(const std::shared_ptr<Workflow>& fired, const QUuid& triggerNodeID,
                                     const Payload& payload)
{
    // The fire already came through the event loop, so the run shows as
    // running from here: a further turn of the main thread would wait
    // behind whatever the registry's change just scheduled on screen.
    HeadlessStart start{fired, triggerNodeID, payload, m_deps.registry->beginRun(fired->id())};
    if (m_readFlowsHere) {
        startHeadless(start, flowToRun(start, readStoredFlowHere(*m_deps.store, fired->id())));
        return;
    }
    // The flow as stored is read off this thread: the window never waits for
    // the disk (or for a save holding the store) to start a run.
    const quint64 order = ++m_headlessStarts;
    m_waitingForFlow.emplace(order, std::move(start));
    m_flowReader->read(fired->id(), this, [this, order](const StoredFlowReader::Outcome& stored) {
        const auto waiting = m_waitingForFlow.find(order);
        if (waiting == m_waitingForFlow.end())
            return; // dropped with its flow, or started at quit
        const HeadlessStart ready = std::move(waiting->second);
        m_waitingForFlow.erase(waiting);
        startHeadless(ready, flowToRun(ready, stored));
    });
}

void TriggerCoordinator::startWaitingHeadlessRuns()
{
    while (!m_waitingForFlow.empty()) {
        const HeadlessStart start = std::move(m_waitingForFlow.begin()->second);
        m_waitingForFlow.erase(m_waitingForFlow.begin());
        startHeadless(start, flowToRun(start, readStoredFlowHere(*m_deps.store, start.fired->id())));
    }
}

void TriggerCoordinator::startHeadless(const HeadlessStart& start, const std::shared_ptr<Workflow>& flow)
{
    RunLauncher::Request request{.flow = flow, .triggerNodeID = start.triggerNodeID, .payload = start.payload};
    request.options.registryEntry = RunLauncher::RegistryEntry::Given;
    request.options.registryRunID = start.registryRunID;
    request.options.recordName = QStringLiteral("headless execution");
    m_launcher->start(std::move(request), [this, payload = start.payload, registryRunID = start.registryRunID](
                                              const RunLauncher::Outcome&) {
        cleanUpScratchCopy(payload);
        m_deps.registry->endRun(registryRunID);
    });
}

std::shared_ptr<Workflow> TriggerCoordinator::flowToRun(const HeadlessStart& start,
                                                       const StoredFlowReader::Outcome& stored) const
{
    // The stored flow runs when it still holds the trigger node: edits saved
    // since arming take effect without re-arming.
    if (!stored) {
        qWarning().noquote() << QStringLiteral("[Ferrowisps] Running the armed copy of flow ")
                                    + uuidText(start.fired->id())
                                    + QStringLiteral(": the stored flow could not be read: ") + stored.error();
        return start.fired;
    }
    if (!*stored || !(*stored)->nodes.contains(start.triggerNodeID))
        return start.fired;
    return std::shared_ptr<Workflow>(Workflow::fromSnapshot(**stored));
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
    const QUuid registryRunID = m_streamRunTokens.value(workflowID);
    m_deps.registry->resetProgress(registryRunID);

    post([this, workflowID, workflow, triggerNodeID, payload, registryRunID] {
        // A stream's runs leave no history: the stream's one registry entry
        // shows them while the stream lasts.
        RunLauncher::Request request{.flow = workflow, .triggerNodeID = triggerNodeID, .payload = payload};
        request.options.registryEntry = RunLauncher::RegistryEntry::Given;
        request.options.registryRunID = registryRunID;
        request.options.savePlaceholder = false;
        request.options.saveFinal = false;
        request.options.announceStart = false;
        request.options.announceFinish = false;
        request.options.resetStatuses = false;
        m_launcher->start(std::move(request), [this, workflowID, payload](const RunLauncher::Outcome&) {
            if (WorkflowViewModelHandle* model = activeViewModel(workflowID))
                model->refreshCanvas();
            cleanUpScratchCopy(payload);
            setStreaming(workflowID, false);
        });
    });
}

// --- loop pause ---

QStringList TriggerCoordinator::flowNames(const QList<QUuid>& ids) const
{
    QStringList names;
    std::optional<QList<WorkflowStore::FlowName>> stored;
    for (const QUuid& id : ids) {
        if (const std::shared_ptr<Workflow> armed = m_armedFlows.value(id)) {
            names << armed->name();
            continue;
        }
        if (!stored)
            stored = m_deps.store->loadNames().value_or(QList<WorkflowStore::FlowName>());
        const auto found = std::find_if(stored->cbegin(), stored->cend(),
                                        [&id](const WorkflowStore::FlowName& flow) { return flow.id == id; });
        names << (found != stored->cend() ? found->name : uuidText(id));
    }
    return names;
}

void TriggerCoordinator::pauseForLoop(const QUuid& workflowID, Workflow& workflow, const QUuid& triggerNodeID,
                                      const QList<QUuid>& feeding)
{
    const QStringList feedingNames = flowNames(feeding);
    const QString message = loopPauseMessage(feedingNames);
    disarm(workflowID);
    workflow.setEnabled(false);
    if (WorkflowViewModelHandle* model = activeViewModel(workflowID))
        model->setLastError(message);

    const QDateTime now = m_deps.clock->now();
    ExecutionRun record = ExecutionRun::started(workflowID, now);
    const WorkflowNodePtr node = workflow.node(triggerNodeID);
    NodeExecutionRecord trigger
        = NodeExecutionRecord::started(triggerNodeID, nodeLabel(workflow, triggerNodeID),
                                       node ? node->typeID() : QString(), now);
    trigger.endTime = now;
    trigger.status = NodeExecutionStatus::failed(message);
    trigger.error = message;
    record.storeRecord(trigger);
    record.status = ExecutionRunStatus::Failed;
    record.endTime = m_deps.clock->now();

    QPointer<TriggerCoordinator> self(this);
    m_launcher->save(record, QStringLiteral("loop pause record"), [self, workflowID, runID = record.id](std::optional<QString>) {
        if (self)
            self->postRunNotification(Notifications::workflowRunFinished, workflowID, runID);
    });
    emit workflowPausedForLoop(workflowID);
    if (loopPauseNotifier)
        loopPauseNotifier(workflow.name());
    qInfo().noquote() << QStringLiteral("[Ferrowisps] Loop breaker paused workflow '") + workflow.name()
                             + QStringLiteral("' (") + uuidText(workflowID) + QStringLiteral("): ")
                             + QString::number(TriggerLoopBreaker::loopThreshold)
                             + (feedingNames.isEmpty()
                                    ? QStringLiteral(" consecutive fires each arrived right after the previous run completed")
                                    : QStringLiteral(" fires in a row were caused by its own runs through '")
                                          + feedingNames.join(QStringLiteral("', '")) + u'\'');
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
    auto loaded = store.workflow(workflowID);
    if (!loaded)
        return refuse(QStringLiteral("not_found"), QStringLiteral("Failed to load workflow ") + idText + u'.');
    std::shared_ptr<Workflow> flow(std::move(*loaded));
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
        // An agent run answers with its own id (its running record may still
        // be on its way to the store); another run with its stored record.
        std::optional<QUuid> runningID;
        if (m_agentRunIDs.contains(workflowID)) {
            runningID = m_agentRunIDs.value(workflowID);
        } else if (auto runs = executions.runs(workflowID, 50, 0)) {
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
    m_agentRunIDs.insert(workflowID, runID);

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
    runAgentTask(flow, triggerNodeID, payload, runID,
                 [this, workflowID, deliver, timeoutID](const ExecutionRun& record) {
                     setAgentRunInFlight(workflowID, false);
                     m_agentRunIDs.remove(workflowID);
                     deliver(AgentRunResult{AgentRunResult::Completed{record}});
                     // The losing timer has nothing left to decide.
                     m_deps.scheduler->cancel(timeoutID);
                 });
    return answer;
}

void TriggerCoordinator::runAgentTask(const std::shared_ptr<Workflow>& flow, const std::optional<QUuid>& triggerNodeID,
                                      const Payload& payload, const QUuid& runID, RunDone done)
{
    const QUuid workflowID = flow->id();
    m_launcher->save(m_launcher->placeholder(workflowID, runID), QStringLiteral("running record"));
    postRunNotification(Notifications::workflowRunStarted, workflowID);

    auto headless = [this, flow, triggerNodeID, payload, runID, done] {
        RunLauncher::Request request{
            .flow = flow, .triggerNodeID = triggerNodeID, .payload = payload, .runID = runID};
        request.options.savePlaceholder = false;
        request.options.announceStart = false;
        request.options.keepPlaceholderStart = false;
        request.options.startNodeMark = kAgentMark;
        request.options.markWithoutRecord = true;
        request.options.recordName = QStringLiteral("agent execution");
        m_launcher->start(std::move(request), [this, payload, done](const RunLauncher::Outcome& outcome) {
            cleanUpScratchCopy(payload);
            done(outcome.run);
        });
    };

    WorkflowViewModelHandle* model = activeViewModel(workflowID);
    if (!model) {
        headless();
        return;
    }
    QPointer<TriggerCoordinator> self(this);
    model->runAndWait(triggerNodeID, payload,
                      [self, triggerNodeID, runID, workflowID, done, headless](const std::optional<ExecutionRun>& run) {
                          if (!self)
                              return;
                          if (!run) {
                              headless();
                              return;
                          }
                          ExecutionRun record = *run;
                          record.id = runID;
                          self->markAgentRun(record, triggerNodeID);
                          self->m_launcher->save(record, QStringLiteral("agent execution"),
                                                 [self, workflowID, done, record](std::optional<QString>) {
                                                     if (!self)
                                                         return;
                                                     self->postRunNotification(Notifications::workflowRunFinished,
                                                                               workflowID, record.id);
                                                     done(record);
                                                 });
                      });
}

// --- manual runs ---

QFuture<void> TriggerCoordinator::runManually(const QUuid& workflowID)
{
    WorkflowStore& store = *m_deps.store;
    RunRegistry& registry = *m_deps.registry;
    if (const auto going = m_manualRuns.value(workflowID)) {
        going->stop.request_stop();
        return finishedVoidFuture();
    }
    if (registry.runningWorkflowIDs().contains(workflowID))
        return finishedVoidFuture();

    const QString idText = uuidText(workflowID);
    auto loaded = store.workflow(workflowID);
    if (!loaded) {
        qWarning().noquote() << QStringLiteral("[Ferrowisps] runManually: failed to load workflow ") + idText
                                    + QStringLiteral(": ") + loaded.error().errorDescription();
        return finishedVoidFuture();
    }
    std::shared_ptr<Workflow> flow(std::move(*loaded));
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

    RunLauncher::Request request{.flow = flow, .payload = payload};
    request.options.recordName = QStringLiteral("manual execution");
    manual->stop = m_launcher
                         ->start(std::move(request),
                                 [this, workflowID, payload, manual](const RunLauncher::Outcome&) {
                                     cleanUpScratchCopy(payload);
                                     if (m_manualRuns.value(workflowID) == manual)
                                         m_manualRuns.remove(workflowID);
                                     manual->promise.finish();
                                 })
                       .stop;
    return finished;
}
