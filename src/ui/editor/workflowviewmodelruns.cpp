#include "ui/editor/workflowviewmodel.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runlauncher.h"
#include "platform/mainthreadcall.h"
#include "engine/breakpointtable.h"
#include "model/nodeconfig.h"
#include "platform/notificationcenter.h"
#include "platform/photoscratchstore.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/executionstore.h"
#include "triggers/triggertestpayloads.h"
#include "ui/editor/internal/editorinternals.h"
#include "ui/runs-model/liveterminallog.h"

#include <QCoreApplication>
#include <QPromise>

#include <algorithm>

NodeExecutionResult NodeExecutionResult::from(const NodeExecutionRecord& record)
{
    NodeExecutionResult result{QUuid::createUuid(), record.nodeID, record.nodeName, record.status, record.startTime,
                               std::nullopt, std::nullopt};
    if (record.endTime)
        result.durationMs = qint64(double(record.startTime.msecsTo(*record.endTime)));
    if (record.status.is(NodeExecutionStatus::Kind::disabled) && record.annotation)
        result.outputPreview = record.annotation;
    else if (!record.outputPayload)
        result.outputPreview = std::nullopt;
    else if (record.outputPayload->isEmpty())
        result.outputPreview = QStringLiteral("(empty)");
    else
        result.outputPreview = record.outputPayload->keyValueLines().join(QStringLiteral(", "));
    return result;
}

QList<NodeExecutionRecord> WorkflowViewModel::sortedRecords(const QHash<QUuid, NodeExecutionRecord>& records)
{
    QList<NodeExecutionRecord> sorted = records.values();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const NodeExecutionRecord& a, const NodeExecutionRecord& b) { return a.startTime < b.startTime; });
    return sorted;
}

std::optional<QString> WorkflowViewModel::refusal(const std::optional<QUuid>& triggerNodeID) const
{
    if (triggerNodeID) {
        const WorkflowNodePtr node = m_workflow->node(*triggerNodeID);
        if (node && node->isDisabled())
            return node->displayName(*m_deps.types) + QStringLiteral(" is disabled — enable it to start a run.");
        return std::nullopt;
    }
    const QList<WorkflowNodePtr> entries = m_workflow->entryNodes();
    if (!entries.isEmpty()
        && std::all_of(entries.cbegin(), entries.cend(), [](const WorkflowNodePtr& node) { return node->isDisabled(); }))
        return QStringLiteral("All triggers are disabled — enable a trigger to run this flow.");
    return std::nullopt;
}

Payload WorkflowViewModel::chooseTriggerPayload(const std::optional<QUuid>& triggerNodeID, const Payload& payload) const
{
    if (triggerNodeID || !payload.isEmpty())
        return payload;
    return simulatedTriggerPayload(*m_workflow, *m_deps.types, m_deps.clock->now());
}

void WorkflowViewModel::run(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation)
{
    if (const auto message = refusal(triggerNodeID)) {
        setLastError(message);
        return;
    }
    if (!skipValidation) {
        const QStringList errors = validate(*m_workflow);
        if (!errors.isEmpty()) {
            setValidationErrors(errors);
            return;
        }
    }
    setValidationErrors({});
    if (m_isRunning) {
        QList<PendingTrigger> queue = m_pendingTriggers;
        queue.append({QUuid::createUuid(), triggerNodeID, payload});
        setPendingTriggers(queue);
        return;
    }
    startRun(triggerNodeID, payload, {});
}

void WorkflowViewModel::startRun(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                                 std::function<void(std::optional<ExecutionRun>)> done)
{
    setRunning(true);
    setOwnsLiveRun(true);
    setMirroring(false);
    setLastError(std::nullopt);
    resetRunPresentation(!triggerNodeID);
    const Payload chosen = chooseTriggerPayload(triggerNodeID, payload);
    cancelCountUps();

    auto live = std::make_shared<LiveRun>();
    live->generation = ++m_runGeneration;
    live->runID = QUuid::createUuid();
    live->triggerNodeID = triggerNodeID;
    live->payload = chosen;
    live->done = std::move(done);

    const ExecutionRun placeholder{live->runID, m_workflow->id(), m_deps.clock->now(), std::nullopt,
                                   ExecutionRunStatus::Running, {}};
    setLiveRunID(placeholder.id);
    QList<ExecutionRun> history = m_runHistory;
    history.prepend(placeholder);
    setRunHistory(history);
    setSelectedRunID(placeholder.id);
    setLastRun(placeholder);
    setShouldExpandDrawer(true);

    auto log = std::make_unique<LiveTerminalLog>(*m_deps.scheduler);
    log->append(triggerLogLine(placeholder.startTime, m_workflow->name()));
    setLiveLog(std::move(log));

    live->registryID = m_deps.registry->beginRun(m_workflow->id());
    m_ownRegistryRuns.insert(live->registryID);
    m_liveRun = live;

    // The handlers are called on the engine's workers; each hops to the main
    // thread by a queued call that nobody waits for, and carries the run's
    // generation so reports of a stopped run cannot reach a newer run.
    const QPointer<WorkflowViewModel> self(this);
    const quint64 generation = live->generation;
    const QUuid registryID = live->registryID;
    RunRequest request;
    request.flow = m_workflow.get();
    request.triggerNodeID = triggerNodeID;
    request.payload = chosen;
    request.paced = m_deps.pacedRuns;
    request.runID = live->runID;
    request.stopSource = live->stop;
    request.statusHandler = [self, generation, registryID](const QUuid& nodeID, const NodeExecutionStatus& status) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, registryID, nodeID, status] {
            if (self)
                self->handleNodeStatus(generation, nodeID, status, registryID);
        }, Qt::QueuedConnection);
    };
    request.recordHandler = [self, generation](const NodeExecutionRecord& record) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, record] {
            if (self)
                self->handleNodeRecord(generation, record);
        }, Qt::QueuedConnection);
    };
    request.logHandler = [self, generation](const LogLine& line) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, line] {
            if (self)
                self->handleLogLine(generation, line);
        }, Qt::QueuedConnection);
    };

    // The launcher keeps the flow alive with the run and saves it, also when
    // the editor closes meanwhile; the run's registry entry then ends without
    // a model. The editor keeps its own registry entry (a queued run takes
    // it over) and its own live displays.
    const QPointer<RunRegistry> registry(m_deps.registry.get());
    RunLauncher::Request launch{
        .flow = m_workflow, .triggerNodeID = triggerNodeID, .payload = chosen, .runID = live->runID};
    launch.engineRequest = std::move(request);
    launch.options.registryEntry = RunLauncher::RegistryEntry::None;
    launch.options.savePlaceholder = false;
    launch.options.announceStart = false;
    launch.options.showStatusesOnFlow = false;
    launch.options.keepPlaceholderStart = false;
    launch.ended = [self, live, registry](const ExecutionRun& run) {
        if (self) {
            self->finishRun(live, run);
            return;
        }
        if (registry)
            registry->endRun(live->registryID);
        if (live->done)
            live->done(run);
    };
    m_launcher->start(std::move(launch), [self, live](const RunLauncher::Outcome& outcome) {
        if (self)
            self->countAfterSave(live, outcome.run, outcome.saveError);
    });
}

QFuture<std::optional<ExecutionRun>> WorkflowViewModel::runAndWait(const std::optional<QUuid>& triggerNodeID,
                                                                   const Payload& payload)
{
    auto promise = std::make_shared<QPromise<std::optional<ExecutionRun>>>();
    QFuture<std::optional<ExecutionRun>> future = promise->future();
    promise->start();
    runAndWait(triggerNodeID, payload, [promise](std::optional<ExecutionRun> run) {
        promise->addResult(std::move(run));
        promise->finish();
    });
    return future;
}

void WorkflowViewModel::runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                                   std::function<void(std::optional<ExecutionRun>)> done)
{
    if (m_isRunning) {
        done(std::nullopt);
        return;
    }
    // The same steps as run() with validation skipped, but the caller is
    // answered with the run this call started, whatever runs after it.
    if (const auto message = refusal(triggerNodeID)) {
        setLastError(message);
        done(std::nullopt);
        return;
    }
    setValidationErrors({});
    startRun(triggerNodeID, payload, std::move(done));
}

void WorkflowViewModel::testNode(const WorkflowNode& node)
{
    const QString path = nodeconfig::text(node.config(), QStringLiteral("testFilePath")).value_or(QString()).trimmed();
    if (path.isEmpty()) {
        setLastError(QStringLiteral("Choose a file first to test this node."));
        return;
    }
    run(node.id(), TriggerTestPayloads::file(path, m_deps.clock->now()), true);
}

// --- live progress ----------------------------------------------------------------

void WorkflowViewModel::handleNodeStatus(quint64 generation, const QUuid& nodeID, const NodeExecutionStatus& status,
                                         const QUuid& registryRunID)
{
    m_deps.registry->updateProgress(registryRunID, nodeID, status);
    if (generation != m_runGeneration)
        return;  // a stopped run's late report; a newer run owns the cards
    if (const WorkflowNodePtr node = m_workflow->node(nodeID))
        node->setExecutionStatus(status);
    updateTimerCountUps(nodeID, status, *m_workflow);
    if (!status.is(NodeExecutionStatus::Kind::incoming))
        return;
    for (const Connection& connection : m_workflow->connections()) {
        if (connection.targetNodeID != nodeID)
            continue;
        const WorkflowNodePtr source = m_workflow->node(connection.sourceNodeID);
        if (!source || !source->executionStatus().is(NodeExecutionStatus::Kind::success))
            continue;
        if (connection.sourcePortID == u"outlet_yes" || connection.sourcePortID == u"outlet_no") {
            const auto annotation = source->executionAnnotation();
            if (!annotation || QStringLiteral("outlet_") + annotation->toLower() != connection.sourcePortID)
                continue;
        }
        m_liveGlow.insert(connection.id);
        emit liveExecutionGlowConnectionIDsChanged();
    }
}

void WorkflowViewModel::handleNodeRecord(quint64 generation, const NodeExecutionRecord& record)
{
    if (generation == m_runGeneration && m_liveLog)
        m_liveLog->appendRecord(record);
}

void WorkflowViewModel::handleLogLine(quint64 generation, const LogLine& line)
{
    if (generation == m_runGeneration && m_liveLog)
        m_liveLog->append(line);
}

void WorkflowViewModel::cancelCountUps()
{
    for (auto it = m_countUps.cbegin(); it != m_countUps.cend(); ++it)
        m_deps.scheduler->cancel(it.value().key);
    if (!m_countUps.isEmpty()) {
        m_countUps.clear();
        emit timerCountUpTasksChanged();
    }
}

void WorkflowViewModel::stopRun()
{
    // Only the run this Stop was pressed for: its own breakpoints wake and its
    // own stop source is requested. Other flows' paused nodes keep waiting,
    // and a run started after this one is never reached.
    if (m_liveRun) {
        BreakpointTable::shared().resumeRun(m_liveRun->runID);
        m_liveRun->stop.request_stop();
        m_liveRun.reset();
    }
    setRunning(false);
    setOwnsLiveRun(false);
    setMirroring(false);
    setPendingTriggers({});
    if (m_liveLog)
        m_liveLog->finishStreaming();
    if (m_liveRunID) {
        QList<ExecutionRun> history = m_runHistory;
        for (ExecutionRun& run : history) {
            if (run.id == *m_liveRunID) {
                run.status = ExecutionRunStatus::Cancelled;
                run.endTime = m_deps.clock->now();
                setRunHistory(history);
                break;
            }
        }
    }
    setLiveRunID(std::nullopt);
    setLiveLog(nullptr);
    cancelCountUps();
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        if (node->executionStatus().is(NodeExecutionStatus::Kind::running))
            node->setExecutionStatus(NodeExecutionStatus::idle());
        if (node->typeID() == NodeTypeID::utilityTimer && node->executionAnnotation())
            node->setExecutionAnnotation(std::nullopt);
    }
}

// --- completion ---------------------------------------------------------------------

void WorkflowViewModel::finishRun(const std::shared_ptr<LiveRun>& live, ExecutionRun run)
{
    // A run stopped and followed by a newer one finishes quietly: it is saved
    // and announced, but the editor's live state belongs to the newer run.
    const bool current = live->generation == m_runGeneration;
    if (m_liveRun == live)
        m_liveRun.reset();
    if (current) {
        cancelCountUps();
        if (m_liveLog)
            m_liveLog->finishStreaming();
        applyFinalTimerAndDelayAnnotations(run);
    }
    QList<ExecutionRun> history = m_runHistory;
    for (ExecutionRun& entry : history) {
        if (entry.id == run.id) {
            entry = run;
            setRunHistory(history);
            break;
        }
    }
    if (current) {
        setLiveRunID(std::nullopt);
        setLastRun(run);
        setSelectedRunID(run.id);
        setRunning(false);
        setOwnsLiveRun(false);
        if (run.status == ExecutionRunStatus::Failed) {
            for (const NodeExecutionRecord& record : sortedRecords(run.nodeResults)) {
                if (record.status.is(NodeExecutionStatus::Kind::failed)) {
                    setLastError(record.nodeName + QStringLiteral(" failed: ")
                                 + record.error.value_or(QStringLiteral("unknown error")));
                    break;
                }
            }
        }
        setLiveLog(nullptr);
    }

}

void WorkflowViewModel::countAfterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run,
                                       const std::optional<QString>& saveError)
{
    if (saveError) {
        afterSave(live, run, SaveOutcome{saveError, std::nullopt, std::nullopt});
        return;
    }
    ExecutionStore* store = m_deps.executions;
    const QPointer<WorkflowViewModel> self(this);
    const QUuid workflowID = m_workflow->id();
    m_background.start([store, self, live, run, workflowID] {
        SaveOutcome outcome;
        if (auto counted = store->runCount(workflowID))
            outcome.count = *counted;
        else
            outcome.countError = counted.error().errorDescription();
        postToMainThread([self, live, run, outcome] {
            if (self)
                self->afterSave(live, run, outcome);
        });
    });
}

void WorkflowViewModel::afterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run,
                                  const SaveOutcome& outcome)
{
    // A run that was not saved lives only in memory now: the user must know,
    // and a failed count is told apart from a lost run.
    if (outcome.saveError) {
        // Logged with the run's ids by the launcher that tried the save.
        setLastError(QStringLiteral("The run could not be saved to the history: ") + *outcome.saveError);
    } else if (outcome.countError) {
        qWarning().noquote() << QStringLiteral("[Ferrowisps] Failed to save execution: ") + *outcome.countError;
        setLastError(QStringLiteral("The run was saved, but the number of runs could not be read: ") + *outcome.countError);
    } else if (outcome.count) {
        setTotalRunCount(*outcome.count);
    }
    if (live->generation == m_runGeneration) {
        QList<NodeExecutionResult> results;
        for (const NodeExecutionRecord& record : sortedRecords(run.nodeResults))
            results << NodeExecutionResult::from(record);
        setExecutionResults(results);
    }
    if (live->done)
        live->done(run);

    // Only copies the photo trigger made are removed; the store refuses any
    // other path, whatever the payload says.
    if (const auto value = live->payload.valueAtPath(QStringLiteral("filePath"))) {
        if (const auto path = value->stringValue(); path && PhotoScratchStore::isScratchFile(*path)) {
            const QString scratch = *path;
            m_deps.scheduler->schedule(QUuid::createUuid(), kScratchRemovalDelay,
                                       [scratch] { PhotoScratchStore::removeScratchFile(scratch); });
        }
    }

    const QPointer<RunRegistry> registry(m_deps.registry.get());
    const QUuid registryID = live->registryID;
    if (m_pendingTriggers.isEmpty()) {
        m_ownRegistryRuns.remove(registryID);
        registry->endRun(registryID);
        return;
    }
    QList<PendingTrigger> queue = m_pendingTriggers;
    const PendingTrigger next = queue.takeFirst();
    setPendingTriggers(queue);
    const QPointer<WorkflowViewModel> self(this);
    m_deps.scheduler->schedule(QUuid::createUuid(), kQueuedEventPause, [self, next, registry, registryID] {
        if (self) {
            self->run(next.triggerNodeID, next.triggerPayload, false);
            self->m_ownRegistryRuns.remove(registryID);
        }
        if (registry)
            registry->endRun(registryID);
    });
}
