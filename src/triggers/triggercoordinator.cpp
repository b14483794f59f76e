#include "triggers/triggercoordinator.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runregistry.h"
#include "engine/selfeventsuppressor.h"
#include "engine/triggerloopbreaker.h"
#include "platform/wallclock.h"
#include "model/workflow.h"
#include "platform/desktopnotifications.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "store/executionstore.h"
#include "store/runrecordwriter.h"
#include "store/storedflowreader.h"
#include "store/workflowstore.h"
#include "triggers/entrynodes.h"

#include "engine/recordedrun.h"
#include "engine/runlauncher.h"
#include "model/uuidtext.h"
#include "platform/mainthreadcall.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

const QString kTriggerError = QStringLiteral("_triggerError");
const QString kFilePath = QStringLiteral("filePath");

}  // namespace

TriggerCoordinator::TriggerCoordinator(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    m_launcher = std::make_unique<RunLauncher>(RunLauncher::Dependencies{
        .runs = *m_deps.executions,
        .registry = *m_deps.registry,
        .notifications = *m_deps.notifications,
        .engine = m_deps.engine,
    });
    m_eventRecords = std::make_unique<RunRecordWriter>(*m_deps.executions);
    m_flowReader = std::make_unique<StoredFlowReader>(*m_deps.store);
    loopPauseNotifier = [](const QString& name) {
        postDesktopNotification(QStringLiteral("Workflow paused"),
                                u'"' + name + QStringLiteral("\" looked like it was re-triggering itself in a loop, ")
                                    + QStringLiteral("so Ferrowisps paused it. Re-arm it after adjusting the flow."),
                                DesktopNotificationUrgency::Critical);
    };
    m_lastKnownWebhookEnabled = m_deps.preferences->boolValue(PreferenceKeys::webhookEnabled, true);
    connect(m_deps.preferences, &Preferences::changed, this, &TriggerCoordinator::preferenceChanged);
}

TriggerCoordinator::~TriggerCoordinator()
{
    // Fires accepted and not handled yet still become runs, which the
    // launcher then waits for and stores as it goes. A file or folder
    // watcher's fire that has not run yet is no accepted event (nobody was
    // answered, and the file is still there): at quit it is dropped, and
    // counted in the log, rather than started only to be stopped at once,
    // which after a burst of files held the quit for seconds.
    dropWatcherFiresAtQuit();
    m_readFlowsHere = true;
    startWaitingHeadlessRuns();
    handlePendingFires(true);
    for (TriggerManager* manager : std::as_const(m_managers))
        manager->stopAll();
}

void TriggerCoordinator::dropWatcherFiresAtQuit()
{
    QHash<QString, int> dropped;
    std::erase_if(m_pendingFires, [&dropped](const PendingFire& fire) {
        const WorkflowNodePtr node = fire.workflow ? fire.workflow->node(fire.nodeID) : nullptr;
        if (!node
            || (node->typeID() != NodeTypeID::triggerFileChanged && node->typeID() != NodeTypeID::triggerDirectoryChanged))
            return false;
        ++dropped[fire.workflow->name()];
        return true;
    });
    for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
        qWarning().noquote() << QStringLiteral("[Ferrowisps] Quitting: %1 file change(s) for \"%2\" were not run")
                                    .arg(it.value())
                                    .arg(it.key());
}

void TriggerCoordinator::beginQuit(std::chrono::steady_clock::time_point deadline)
{
    m_launcher->beginQuit(deadline);
    // The runs of the fires taken so far start now: their flows' reads
    // would come back through a queue the quit may not run to the end.
    m_readFlowsHere = true;
    startWaitingHeadlessRuns();
    // The records of events accepted before the quit are written, so their
    // outcomes wait in the main-thread queue, which the quit runs: each
    // stored event then reaches its run. No new request is read meanwhile
    // (that happens on this thread), and the listener stops next.
    if (!m_eventRecords->waitForWrites(deadline))
        qWarning() << "[Ferrowisps] Quitting before every accepted event's run was stored";
}

const QString& TriggerCoordinator::loopPauseMessage()
{
    static const QString message
        = QStringLiteral("Ferrowisps paused this workflow: it appears to be re-triggering itself in a loop ") + u'('
          + QString::number(TriggerLoopBreaker::loopThreshold)
          + QStringLiteral(" runs in a row, each fired by the previous run's output). ")
          + QStringLiteral("Re-arm it after adjusting the flow.");
    return message;
}

QString TriggerCoordinator::loopPauseMessage(const QStringList& feedingFlowNames)
{
    if (feedingFlowNames.isEmpty())
        return loopPauseMessage();
    QStringList quoted;
    for (const QString& name : feedingFlowNames)
        quoted << u'\u201C' + name + u'\u201D';
    const QString others = quoted.size() == 1
                               ? quoted.first()
                               : quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ")
                                     + quoted.last();
    return QStringLiteral("Ferrowisps paused this workflow: it and ") + others
           + QStringLiteral(" appear to trigger each other in a loop, each run fired by the output of the one before. ")
           + QStringLiteral("Re-arm it after adjusting the flows so that they no longer feed each other.");
}

const QString& TriggerCoordinator::allTriggersDisabledArmMessage()
{
    static const QString message = QStringLiteral("All triggers are disabled — enable a trigger to arm this flow");
    return message;
}

const QString& TriggerCoordinator::allTriggersDisabledFireMessage()
{
    static const QString message
        = QStringLiteral("All triggers are disabled — this flow can't fire until a trigger is enabled");
    return message;
}

// --- open editors ---

void TriggerCoordinator::setActiveViewModel(const QUuid& workflowID, QObject* owner, WorkflowViewModelHandle* model)
{
    m_activeViewModels.insert(workflowID, ViewModelBox{owner, model});
}

void TriggerCoordinator::removeActiveViewModel(const QUuid& workflowID)
{
    m_activeViewModels.remove(workflowID);
}

WorkflowViewModelHandle* TriggerCoordinator::activeViewModel(const QUuid& workflowID) const
{
    const auto found = m_activeViewModels.constFind(workflowID);
    if (found == m_activeViewModels.constEnd() || !found->owner)
        return nullptr;
    return found->model;
}

// --- small helpers ---

void TriggerCoordinator::post(std::function<void()> work)
{
    QPointer<TriggerCoordinator> self(this);
    postToMainThread([self, work = std::move(work)] {
        if (self)
            work();
    });
}

void TriggerCoordinator::storeEnabledLater(const QUuid& workflowID, bool enabled)
{
    // On the main thread after the current event, as the arming that asked
    // for it expects to read it back.
    post([this, workflowID, enabled] {
        if (auto stored = m_deps.store->setEnabled(enabled, workflowID); !stored)
            qWarning().noquote() << QStringLiteral("[Ferrowisps] Failed to store flow ")
                                        + workflowID.toString(QUuid::WithoutBraces).toUpper()
                                        + (enabled ? QStringLiteral(" as switched on: ") : QStringLiteral(" as switched off: "))
                                        + stored.error().errorDescription();
    });
}

bool TriggerCoordinator::allTriggersDisabled() const
{
    return m_deps.preferences->boolValue(PreferenceKeys::allTriggersDisabled, false);
}

QList<WorkflowNodePtr> TriggerCoordinator::enabledEntryNodes(const Workflow& workflow) const
{
    QList<WorkflowNodePtr> enabled;
    for (const WorkflowNodePtr& node : entryNodesBy(workflow, *m_deps.types)) {
        if (!node->isDisabled())
            enabled << node;
    }
    return enabled;
}

QString TriggerCoordinator::nodeLabel(const Workflow& workflow, const QUuid& nodeID) const
{
    const WorkflowNodePtr node = workflow.node(nodeID);
    if (!node)
        return QStringLiteral("Trigger");
    if (const auto custom = node->customName())
        return *custom;
    if (const auto definition = m_deps.types->definition(node->typeID()))
        return definition->name;
    return node->typeID();
}

void TriggerCoordinator::setArmed(const QUuid& workflowID, bool armed)
{
    const bool changed = armed ? !m_armedWorkflowIDs.contains(workflowID) : m_armedWorkflowIDs.remove(workflowID);
    if (armed)
        m_armedWorkflowIDs.insert(workflowID);
    if (changed)
        emit armedWorkflowIDsChanged();
}

void TriggerCoordinator::setStreaming(const QUuid& workflowID, bool streaming)
{
    const bool changed = streaming ? !m_streamingInProgress.contains(workflowID)
                                   : m_streamingInProgress.remove(workflowID);
    if (streaming)
        m_streamingInProgress.insert(workflowID);
    if (changed)
        emit streamingInProgressChanged();
}

void TriggerCoordinator::setAgentRunInFlight(const QUuid& workflowID, bool inFlight)
{
    const bool changed = inFlight ? !m_agentRunsInFlight.contains(workflowID)
                                  : m_agentRunsInFlight.remove(workflowID);
    if (inFlight)
        m_agentRunsInFlight.insert(workflowID);
    if (changed)
        emit agentRunsInFlightChanged();
}

// --- arming ---

TriggerCoordinator::ArmOutcome TriggerCoordinator::arm(const std::shared_ptr<Workflow>& workflow)
{
    Q_ASSERT(workflow);
    const QUuid id = workflow->id();
    if (m_armedWorkflowIDs.contains(id))
        return ArmOutcome::Armed;

    const QList<WorkflowNodePtr> enabled = enabledEntryNodes(*workflow);
    if (enabled.isEmpty() && !entryNodesBy(*workflow, *m_deps.types).isEmpty()) {
        if (WorkflowViewModelHandle* model = activeViewModel(id))
            model->setLastError(allTriggersDisabledArmMessage());
        workflow->setEnabled(false);
        storeEnabledLater(id, false);
        return ArmOutcome::NoEnabledTrigger;
    }

    auto* manager = new TriggerManager(m_deps.triggerFactory, this);
    m_armedFlows.insert(id, workflow);
    manager->onTriggerFired = firedHandler(id, workflow);
    manager->onTriggerAccepted = acceptHandler(id, workflow);
    for (const WorkflowNodePtr& node : enabled)
        manager->startTrigger(node);

    if (TriggerManager* old = m_managers.value(id))
        old->deleteLater();
    m_managers.insert(id, manager);
    emit managersChanged();
    setArmed(id, true);

    if (allTriggersDisabled()) {
        m_deps.preferences->setValue(PreferenceKeys::allTriggersDisabled, false);
        startReArmSweep();
    }

    workflow->setEnabled(true);
    storeEnabledLater(id, true);
    return ArmOutcome::Armed;
}

TriggerManager::FiredHandler TriggerCoordinator::firedHandler(const QUuid& workflowID,
                                                             const std::shared_ptr<Workflow>& workflow)
{
    QPointer<TriggerCoordinator> self(this);
    return [self, workflowID, workflow](const QUuid& nodeID, const Payload& payload) {
        if (!self)
            return;
        // After the trigger's caller has returned (a start that reports its
        // error at once is not re-entered), through the main-thread queue: a
        // quit runs that queue to the end, so an accepted event still
        // reaches its run.
        postToMainThread([self, fire = PendingFire{workflowID, workflow, nodeID, payload}]() mutable {
            if (self)
                self->takeFire(std::move(fire));
        });
    };
}

TriggerManager::AcceptHandler TriggerCoordinator::acceptHandler(const QUuid& workflowID,
                                                               const std::shared_ptr<Workflow>& workflow)
{
    QPointer<TriggerCoordinator> self(this);
    return [self, workflowID, workflow](const QUuid& nodeID,
                                        const Payload& payload) -> std::expected<AcceptedEvent, QString> {
        if (!self)
            return std::unexpected(QStringLiteral("the application is quitting"));
        if (self->m_deletedFlows.contains(workflowID))
            return std::unexpected(QStringLiteral("the flow was deleted"));
        std::shared_ptr<Workflow> armed = self->m_armedFlows.value(workflowID);
        if (!armed || !armed->node(nodeID))
            armed = workflow;
        return self->acceptedEvent(workflowID, *armed, nodeID, payload);
    };
}

AcceptedEvent TriggerCoordinator::acceptedEvent(const QUuid& workflowID, const Workflow& workflow,
                                                const QUuid& nodeID, const Payload& payload)
{
    const QDateTime now = m_deps.clock->now();
    ExecutionRun run = ExecutionRun::started(workflowID, now);
    const WorkflowNodePtr node = workflow.node(nodeID);
    NodeExecutionRecord trigger = NodeExecutionRecord::started(nodeID, nodeLabel(workflow, nodeID),
                                                               node ? node->typeID() : QString(), now);
    trigger.outputPayload = payload;
    run.storeRecord(std::move(trigger));
    // Written by the coordinator's own writer before the trigger answers: a
    // crash after it leaves a running row, which the next start ends as
    // interrupted; never an accepted event without a trace.
    const QPointer<TriggerCoordinator> self(this);
    Payload event = RecordedRun::carrying(payload, run.id);
    return AcceptedEvent{
        .record = std::move(run),
        .event = std::move(event),
        .writer = m_eventRecords.get(),
        .settled = [self, workflowID](const std::optional<QString>& problem) {
            if (self)
                self->recordSettled(workflowID, problem);
        },
    };
}

void TriggerCoordinator::recordSettled(const QUuid& workflowID, const std::optional<QString>& problem)
{
    if (problem)
        qWarning().noquote() << QStringLiteral("[Ferrowisps] An event of flow ") + uuidText(workflowID)
                                    + QStringLiteral(" was refused: its run could not be stored: ") + *problem;
    if (problem == m_runRecordingProblem)
        return;
    m_runRecordingProblem = problem;
    emit runRecordingProblemChanged();
}

void TriggerCoordinator::takeFire(PendingFire fire)
{
    if (m_deletedFlows.contains(fire.workflowID))
        return;
    // Handled at once while this turn's slice has time left and no fire
    // waits before it; otherwise it waits, in order, for the next slice.
    if (m_pendingFires.empty()) {
        openSlice();
        if (!sliceSpent()) {
            handleFire(fire);
            return;
        }
    }
    m_pendingFires.push_back(std::move(fire));
}

void TriggerCoordinator::openSlice()
{
    if (m_sliceOpen)
        return;
    m_sliceOpen = true;
    m_slice.start();
    // Runs after what waits for the main thread now (the rest of a burst's
    // hand-overs, a click, a redraw): the slice ends with this turn, and the
    // fires left over run in the next one.
    post([this] {
        m_sliceOpen = false;
        handlePendingFires();
    });
}

bool TriggerCoordinator::sliceSpent() const
{
    return m_slice.nsecsElapsed() >= std::chrono::nanoseconds(m_deps.fireSlice).count();
}

void TriggerCoordinator::handlePendingFires(bool whole)
{
    if (m_pendingFires.empty())
        return;
    openSlice();
    do {
        const PendingFire fire = std::move(m_pendingFires.front());
        m_pendingFires.pop_front();
        handleFire(fire);
    } while (!m_pendingFires.empty() && (whole || !sliceSpent()));
}

void TriggerCoordinator::handleFire(const PendingFire& fire)
{
    std::shared_ptr<Workflow> armed = m_armedFlows.value(fire.workflowID);
    if (!armed || !armed->node(fire.nodeID))
        armed = fire.workflow;
    handleTriggerFired(fire.workflowID, armed, fire.nodeID, fire.payload);
}

void TriggerCoordinator::refreshTriggers(const std::shared_ptr<Workflow>& workflow)
{
    Q_ASSERT(workflow);
    const QUuid id = workflow->id();
    TriggerManager* manager = m_managers.value(id);
    if (!m_armedWorkflowIDs.contains(id) || !manager)
        return;
    // The version the running triggers were started from knows the nodes
    // that have gone since.
    const std::shared_ptr<Workflow> previous = m_armedFlows.value(id, workflow);
    m_armedFlows.insert(id, workflow);
    manager->onTriggerFired = firedHandler(id, workflow);
    manager->onTriggerAccepted = acceptHandler(id, workflow);

    const QList<WorkflowNodePtr> enabled = enabledEntryNodes(*workflow);
    QSet<QUuid> wanted;
    for (const WorkflowNodePtr& node : enabled)
        wanted.insert(node->id());
    bool emitterStopped = false;
    const auto stop = [&](const QUuid& nodeID) {
        manager->stopTrigger(nodeID);
        WorkflowNodePtr node = previous->node(nodeID);
        if (!node)
            node = workflow->node(nodeID);
        const auto definition = node ? m_deps.types->definition(node->typeID()) : std::nullopt;
        if (definition && definition->category == NodeCategory::Emitter)
            emitterStopped = true;
    };
    for (const QUuid& nodeID : manager->activeNodeIDs()) {
        if (!wanted.contains(nodeID))
            stop(nodeID);
    }
    for (const WorkflowNodePtr& node : enabled) {
        if (manager->runsAsConfigured(*node))
            continue;
        if (manager->hasTrigger(node->id()))
            stop(node->id());
        manager->startTrigger(node);
    }
    if (emitterStopped)
        endStreamRun(id);

    WorkflowViewModelHandle* model = activeViewModel(id);
    if (!model)
        return;
    if (enabled.isEmpty() && !entryNodesBy(*workflow, *m_deps.types).isEmpty())
        model->setLastError(allTriggersDisabledFireMessage());
    else if (model->lastError() == allTriggersDisabledFireMessage())
        model->setLastError(std::nullopt);
}

void TriggerCoordinator::startReArmSweep()
{
    ++m_reArmSweep;
    emit reArmSweepChanged();
    post([this] {
        auto loaded = m_deps.store->loadAll();
        if (!loaded || allTriggersDisabled())
            return;
        armLoaded(std::move(*loaded));
    });
}

void TriggerCoordinator::armLoaded(std::vector<std::unique_ptr<Workflow>> flows)
{
    for (auto& flow : flows) {
        if (flow->isEnabled())
            arm(std::shared_ptr<Workflow>(std::move(flow)));
    }
}

void TriggerCoordinator::armAllOnLaunch()
{
    if (allTriggersDisabled())
        return;
    post([this] {
        auto loaded = m_deps.store->loadAll();
        if (!loaded || allTriggersDisabled())
            return;
        armLoaded(std::move(*loaded));
    });
}

void TriggerCoordinator::disarm(const QUuid& workflowID)
{
    if (TriggerManager* manager = m_managers.take(workflowID)) {
        manager->stopAll();
        manager->deleteLater();
    }
    m_armedFlows.remove(workflowID);
    emit managersChanged();
    setArmed(workflowID, false);
    setStreaming(workflowID, false);
    endStreamRun(workflowID);
    clearStreamingGlow(workflowID);
    if (answerCacheReset)
        answerCacheReset();
    m_deps.loopBreaker->forget(workflowID);
    storeEnabledLater(workflowID, false);
}

void TriggerCoordinator::forgetDeleted(const QUuid& workflowID)
{
    if (m_armedWorkflowIDs.contains(workflowID) || m_managers.contains(workflowID))
        disarm(workflowID);
    m_deletedFlows.insert(workflowID);
    // Runs waiting for the flow's read have not started: they go too.
    for (auto it = m_waitingForFlow.begin(); it != m_waitingForFlow.end();) {
        if (it->second.fired->id() != workflowID) {
            ++it;
            continue;
        }
        m_deps.registry->endRun(it->second.registryRunID);
        cleanUpScratchCopy(it->second.payload);
        it = m_waitingForFlow.erase(it);
    }
    const auto dropped = std::erase_if(m_pendingFires,
                                       [&workflowID](const PendingFire& fire) { return fire.workflowID == workflowID; });
    if (dropped > 0)
        qInfo().noquote() << QStringLiteral("[Ferrowisps] Flow %1 was deleted: %2 event(s) waiting to run were dropped")
                                 .arg(uuidText(workflowID))
                                 .arg(dropped);
}

void TriggerCoordinator::disarmAll()
{
    const auto managers = std::exchange(m_managers, {});
    for (TriggerManager* manager : managers) {
        manager->stopAll();
        manager->deleteLater();
    }
    m_armedFlows.clear();
    emit managersChanged();
    if (!m_armedWorkflowIDs.isEmpty()) {
        m_armedWorkflowIDs.clear();
        emit armedWorkflowIDsChanged();
    }
    if (!m_streamingInProgress.isEmpty()) {
        m_streamingInProgress.clear();
        emit streamingInProgressChanged();
    }
    clearStreamRunTokens();
}

void TriggerCoordinator::updateTriggerNode(const Workflow& workflow, const QUuid& nodeID)
{
    const QUuid id = workflow.id();
    TriggerManager* manager = m_managers.value(id);
    const WorkflowNodePtr node = workflow.node(nodeID);
    if (!m_armedWorkflowIDs.contains(id) || !manager || !node)
        return;
    const auto definition = m_deps.types->definition(node->typeID());
    if (!definition
        || (definition->category != NodeCategory::Trigger && definition->category != NodeCategory::Emitter))
        return;

    WorkflowViewModelHandle* model = activeViewModel(id);
    if (node->isDisabled()) {
        manager->stopTrigger(nodeID);
        if (definition->category == NodeCategory::Emitter)
            endStreamRun(id);
        if (model && enabledEntryNodes(workflow).isEmpty())
            model->setLastError(allTriggersDisabledFireMessage());
        return;
    }
    manager->startTrigger(node);
    if (model && model->lastError() == allTriggersDisabledFireMessage())
        model->setLastError(std::nullopt);
}

void TriggerCoordinator::endStreamRun(const QUuid& workflowID)
{
    const auto found = m_streamRunTokens.constFind(workflowID);
    if (found == m_streamRunTokens.constEnd())
        return;
    const QUuid runID = *found;
    m_streamRunTokens.erase(found);
    emit streamRunTokensChanged();
    m_deps.registry->endRun(runID);
}

void TriggerCoordinator::clearStreamRunTokens()
{
    if (m_streamRunTokens.isEmpty())
        return;
    QHash<QUuid, RunRegistry::RunInfo> runs = m_deps.registry->activeRuns();
    for (const QUuid& runID : std::as_const(m_streamRunTokens))
        runs.remove(runID);
    m_deps.registry->setActiveRuns(runs);
    m_streamRunTokens.clear();
    emit streamRunTokensChanged();
}

void TriggerCoordinator::clearStreamingGlow(const QUuid& workflowID)
{
    if (WorkflowViewModelHandle* model = activeViewModel(workflowID))
        model->clearStreamingGlow();
}

void TriggerCoordinator::preferenceChanged(const QString& key)
{
    if (key != PreferenceKeys::webhookEnabled)
        return;
    const bool enabled = m_deps.preferences->boolValue(PreferenceKeys::webhookEnabled, true);
    if (enabled == m_lastKnownWebhookEnabled)
        return;
    m_lastKnownWebhookEnabled = enabled;
    post([this, enabled] { applyWebhookSwitch(enabled); });
}

void TriggerCoordinator::applyWebhookSwitch(bool enabled)
{
    if (!enabled) {
        for (TriggerManager* manager : std::as_const(m_managers))
            manager->stopWebhookTriggers();
        return;
    }
    const QSet<QUuid> armed = m_armedWorkflowIDs;
    post([this, armed] {
        auto loaded = m_deps.store->loadAll();
        if (!loaded)
            return;
        for (const auto& flow : *loaded) {
            TriggerManager* manager = m_managers.value(flow->id());
            if (!armed.contains(flow->id()) || !manager)
                continue;
            for (const WorkflowNodePtr& node : entryNodesBy(*flow, *m_deps.types)) {
                if (node->typeID() == NodeTypeID::triggerWebhook && !node->isDisabled())
                    manager->startTrigger(node);
            }
        }
    });
}

// --- fires ---

void TriggerCoordinator::handleTriggerFired(const QUuid& workflowID, const std::shared_ptr<Workflow>& workflow,
                                            const QUuid& nodeID, const Payload& payload)
{
    if (!payload.isEmpty() && payload.data.contains(kTriggerError)) {
        if (const auto text = payload.data.value(kTriggerError).stringValue()) {
            if (const WorkflowNodePtr node = workflow->node(nodeID))
                node->setExecutionStatus(NodeExecutionStatus::failed(*text));
            if (WorkflowViewModelHandle* model = activeViewModel(workflowID))
                model->setLastError(u'[' + nodeLabel(*workflow, nodeID) + QStringLiteral("] ") + *text);
            return;
        }
    }

    if (const WorkflowNodePtr node = workflow->node(nodeID)) {
        const QString typeID = node->typeID();
        if (typeID == NodeTypeID::triggerFileChanged || typeID == NodeTypeID::triggerDirectoryChanged) {
            const auto value = payload.valueAtPath(kFilePath);
            const auto path = value ? value->stringValue() : std::nullopt;
            const SelfEventSuppressor::Verdict verdict
                = path ? m_deps.suppressor->judge(workflowID, *path) : SelfEventSuppressor::Verdict{};
            if (verdict.suppress)
                return;
            const TriggerLoopBreaker::Fire counted{
                .path = path.value_or(QString()),
                .ownWrite = verdict.ownWrite,
                .writers = verdict.writers,
                .changed = path ? TriggerLoopBreaker::changeStampsOf(*path) : std::nullopt,
            };
            if (const auto loop = m_deps.loopBreaker->recordFire(workflowID, counted)) {
                pauseForLoop(workflowID, *workflow, nodeID, loop->flows.mid(1));
                return;
            }
        }
        const auto definition = m_deps.types->definition(typeID);
        if (definition && definition->category == NodeCategory::Emitter) {
            runStreaming(workflowID, workflow, nodeID, payload);
            return;
        }
    }

    if (WorkflowViewModelHandle* model = activeViewModel(workflowID)) {
        // What the editor does not run itself runs as with it closed.
        const QPointer<TriggerCoordinator> self(this);
        model->runTriggerEvent(nodeID, payload, [self, workflow](const QUuid& triggerNodeID, const Payload& event) {
            if (self)
                self->runHeadless(workflow, triggerNodeID, event);
        });
        return;
    }
    runHeadless(workflow, nodeID, payload);
}
