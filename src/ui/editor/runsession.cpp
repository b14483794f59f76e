#include "ui/editor/runsession.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/aiexecutionerror.h"
#include "engine/breakpointtable.h"
#include "engine/recordedrun.h"
#include "engine/runlauncher.h"
#include "model/nodeconfig.h"
#include "model/observablefield.h"
#include "platform/mainthreadcall.h"
#include "platform/photoscratchstore.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/executionstore.h"
#include "triggers/triggertestpayloads.h"
#include "ui/editor/displayticks.h"
#include "ui/editor/runhistorypager.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/runs-model/logdisplay.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

// One run started by the session: the ids it is known by, its own stop
// source, and the generation that tells its late reports from those of a
// run started after it.
struct RunSession::LiveRun {
    quint64 generation = 0;
    QUuid runID;          // the engine's run id, also the placeholder's id
    QUuid registryID;     // its entry in the run registry
    std::stop_source stop;
    std::optional<QUuid> triggerNodeID;
    Payload payload;
    std::function<void(std::optional<ExecutionRun>)> done;
    // The run as the engine handed it back; none while it is going.
    std::optional<ExecutionRun> ended;
    // Its registry entry ended and its caller answered: once, by the session
    // or, after it went, by the launcher's end or the session's last post.
    bool settled = false;
};

struct RunSession::SaveOutcome {
    std::optional<QString> saveError;
    std::optional<QString> countError;
    std::optional<qint64> count;
};

RunSession::RunSession(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
}

RunSession::~RunSession()
{
    // A run still going is saved and settled by the launcher's end. Only
    // this editor could continue its breakpoints, so it is released: a
    // paused node continues now and a later breakpoint passes, as if the run
    // had none, and the run ends instead of waiting for ever. What the
    // session still owed for runs that have ended (the caller's answer, the
    // registry entry) and the trigger events it holds are handed over after
    // this turn: a registry change now would reach the editor that is on its
    // way out.
    QList<PendingTrigger> held;
    for (auto it = m_restarting.cbegin(); it != m_restarting.cend(); ++it) {
        m_deps.scheduler->cancel(it.key());
        held << it.value();
    }
    held << m_pendingTriggers;
    const QList<HeldEvent> events = takeEvents(held);
    QList<std::shared_ptr<LiveRun>> ended;
    for (const std::shared_ptr<LiveRun>& live : std::as_const(m_ownRuns)) {
        if (!live->ended)
            m_deps.breakpoints->releaseRun(live->runID);
        else if (!live->settled)
            ended << live;
    }
    if (events.isEmpty() && ended.isEmpty())
        return;
    const QPointer<RunRegistry> registry(m_deps.registry.get());
    postToMainThread([events, ended, registry] {
        handOn(events);
        for (const std::shared_ptr<LiveRun>& live : ended) {
            if (live->settled)
                continue;
            live->settled = true;
            if (auto done = std::exchange(live->done, nullptr))
                done(*live->ended);
            if (registry)
                registry->endRun(live->registryID);
        }
    });
}

// --- fields -------------------------------------------------------------------------

void RunSession::setRunning(bool value)
{
    if (storeChanged(m_isRunning, value))
        emit isRunningChanged();
}

void RunSession::setOwnsLiveRun(bool value)
{
    m_ownsLiveRun = value;
}

void RunSession::setMirroring(bool value)
{
    m_isMirroringExternalRun = value;
}

void RunSession::setPendingTriggers(QList<PendingTrigger> triggers)
{
    m_pendingTriggers = std::move(triggers);
    emit pendingTriggersChanged();
}

void RunSession::setLiveLog(std::unique_ptr<LiveTerminalLog> log)
{
    m_liveLog = std::move(log);
    emit liveLogChanged();
}

void RunSession::setExecutionResults(QList<NodeExecutionResult> results)
{
    m_executionResults = std::move(results);
    emit executionResultsChanged();
}

void RunSession::clearExecutionResults()
{
    setExecutionResults({});
}

// --- validation ---------------------------------------------------------------------

QStringList RunSession::validate(const Workflow& workflow) const
{
    if (workflow.nodes().isEmpty())
        return {QStringLiteral("Workflow has no nodes.")};
    QStringList messages;
    QSet<QUuid> reachable;
    bool anyTrigger = false;
    for (const WorkflowNodePtr& node : workflow.nodes()) {
        if (!node->typeID().startsWith(QStringLiteral("trigger.")))
            continue;
        anyTrigger = true;
        reachable.insert(node->id());
        reachable.unite(workflow.downstreamNodeIDs(node->id()));
    }
    if (!anyTrigger)
        messages << QStringLiteral("Workflow has no trigger node. Add a trigger to start execution.");
    for (const WorkflowNodePtr& node : workflow.nodes()) {
        // Notes annotate the canvas and never run: nothing needs to reach them.
        if (reachable.contains(node->id()) || node->typeID().startsWith(QStringLiteral("trigger."))
            || node->typeID() == NodeTypeID::note)
            continue;
        messages << QStringLiteral("Node '") + node->displayName(*m_deps.types)
                        + QStringLiteral("' is not connected to any trigger and will never execute.");
    }
    return messages;
}

QString RunSession::pendingTriggerLabel(const PendingTrigger& trigger)
{
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = trigger.triggerPayload.data.constFind(QString::fromLatin1(key));
        if (it == trigger.triggerPayload.data.constEnd())
            return std::nullopt;
        return it->stringValue();
    };
    if (const auto name = text("fileName"))
        return *name;
    if (const auto app = text("appName"), event = text("event"); app && event)
        return *app + u' ' + *event;
    if (const auto shortcut = text("shortcutDisplay"))
        return *shortcut;
    if (const auto body = text("text"))
        return body->left(40);
    if (const auto method = text("method"), path = text("path"); method && path)
        return *method + u' ' + *path;
    for (const char* key : {"processName", "deviceName", "event", "metric"}) {
        if (const auto value = text(key))
            return *value;
    }
    return QStringLiteral("Trigger event");
}

// --- runs ---------------------------------------------------------------------------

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

QList<NodeExecutionRecord> RunSession::sortedRecords(const QHash<QUuid, NodeExecutionRecord>& records) const
{
    QList<NodeExecutionRecord> sorted;
    sorted.reserve(records.size());
    for (const NodeExecutionRecord* record : recordsInRunOrder(records, upstreamFirstNodeOrder(*m_deps.flow)))
        sorted.append(*record);
    return sorted;
}

std::optional<QString> RunSession::refusal(const std::optional<QUuid>& triggerNodeID) const
{
    if (triggerNodeID) {
        const WorkflowNodePtr node = m_deps.flow->node(*triggerNodeID);
        if (node && node->isDisabled())
            return node->displayName(*m_deps.types) + QStringLiteral(" is disabled — enable it to start a run.");
        return std::nullopt;
    }
    const QList<WorkflowNodePtr> entries = m_deps.flow->entryNodes();
    if (!entries.isEmpty()
        && std::all_of(entries.cbegin(), entries.cend(), [](const WorkflowNodePtr& node) { return node->isDisabled(); }))
        return QStringLiteral("All triggers are disabled — enable a trigger to run this flow.");
    return std::nullopt;
}

Payload RunSession::chooseTriggerPayload(const std::optional<QUuid>& triggerNodeID, const Payload& payload) const
{
    if (triggerNodeID || !payload.isEmpty())
        return payload;
    return simulatedTriggerPayload(*m_deps.flow, *m_deps.types, m_deps.clock->now());
}

void RunSession::run(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation)
{
    request(triggerNodeID, payload, skipValidation, {});
}

void RunSession::runTriggerEvent(const QUuid& triggerNodeID, const Payload& payload, EventHandoff handoff)
{
    Q_ASSERT(handoff);
    // The trigger's node was deleted from the canvas after its trigger had
    // accepted the event: it runs as with the editor closed, from the version
    // of the flow that still holds the node.
    if (!m_deps.flow->node(triggerNodeID)) {
        handoff(triggerNodeID, payload);
        return;
    }
    request(triggerNodeID, payload, false, std::move(handoff));
}

void RunSession::request(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation,
                         EventHandoff handoff)
{
    if (const auto message = refusal(triggerNodeID)) {
        // The trigger was switched off after its event had been accepted
        // (while the event waited in the queue): it runs as with the editor
        // closed, so no run was refused and there is nothing to tell.
        if (handoff && triggerNodeID) {
            handoff(*triggerNodeID, payload);
            return;
        }
        m_deps.host->setLastError(message);
        return;
    }
    if (!skipValidation) {
        const QStringList errors = validate(*m_deps.flow);
        if (!errors.isEmpty()) {
            m_deps.host->setValidationErrors(errors);
            // The flow on the canvas is mid-edit; the event still runs, as
            // it would with the editor closed.
            if (handoff && triggerNodeID)
                handoff(*triggerNodeID, payload);
            return;
        }
    }
    m_deps.host->setValidationErrors({});
    if (m_isRunning) {
        if (handoff && triggerNodeID && m_pendingTriggers.size() >= kQueuedEventLimit) {
            handoff(*triggerNodeID, payload);
            return;
        }
        QList<PendingTrigger> queue = m_pendingTriggers;
        const PendingTrigger entry{QUuid::createUuid(), triggerNodeID, payload};
        queue.append(entry);
        if (handoff)
            m_handoffs.insert(entry.id, std::move(handoff));
        setPendingTriggers(queue);
        return;
    }
    startRun(triggerNodeID, payload, {}, !handoff);
}

void RunSession::startRun(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                          std::function<void(std::optional<ExecutionRun>)> done, bool byHand)
{
    setRunning(true);
    setOwnsLiveRun(true);
    setMirroring(false);
    m_deps.host->setLastError(std::nullopt);
    m_deps.host->resetRunPresentation(!triggerNodeID);
    // An event stored as a running run before its trigger was answered
    // runs under that run's id, so its record replaces that row.
    Payload event = payload;
    const std::optional<QUuid> recorded = RecordedRun::take(event);
    const Payload chosen = chooseTriggerPayload(triggerNodeID, event);
    m_deps.ticks->cancelCountUps();

    auto live = std::make_shared<LiveRun>();
    live->generation = ++m_runGeneration;
    live->runID = recorded.value_or(QUuid::createUuid());
    live->triggerNodeID = triggerNodeID;
    live->payload = chosen;
    live->done = std::move(done);

    const ExecutionRun placeholder{live->runID, m_deps.flow->id(), m_deps.clock->now(), std::nullopt,
                                   ExecutionRunStatus::Running, {}};
    RunHistoryPager& history = *m_deps.history;
    history.setLiveRunID(placeholder.id);
    QList<ExecutionRun> runs = history.runs();
    // The recorded row may be on show already.
    runs.removeIf([&placeholder](const ExecutionRun& shown) { return shown.id == placeholder.id; });
    runs.prepend(placeholder);
    history.setRuns(runs);
    if (byHand)
        history.setSelectedRunID(placeholder.id);
    else
        history.followRun(placeholder.id);
    history.setLastRun(placeholder);
    m_deps.host->setShouldExpandDrawer(true);

    auto log = std::make_unique<LiveTerminalLog>(*m_deps.scheduler);
    log->append(triggerLogLine(placeholder.startTime, m_deps.flow->name()));
    setLiveLog(std::move(log));

    live->registryID = m_deps.registry->beginRun(m_deps.flow->id());
    m_ownRuns.insert(live->registryID, live);
    m_liveRun = live;

    // The handlers are called on the engine's workers; each hops to the main
    // thread through the main-thread queue (a hand-over ThreadSanitizer can
    // see, unlike a queued call) that nobody waits for, and carries the run's
    // generation so reports of a stopped run cannot reach a newer run.
    const QPointer<RunSession> self(this);
    const quint64 generation = live->generation;
    const QUuid registryID = live->registryID;
    RunRequest request;
    request.flow = m_deps.flow.shared().get();
    request.triggerNodeID = triggerNodeID;
    request.payload = chosen;
    request.paced = m_deps.pacedRuns;
    request.runID = live->runID;
    request.stopSource = live->stop;
    request.statusHandler = [self, generation, registryID](const QUuid& nodeID, const NodeExecutionStatus& status) {
        postToMainThread([self, generation, registryID, nodeID, status] {
            if (self)
                self->handleNodeStatus(generation, nodeID, status, registryID);
        });
    };
    request.recordHandler = [self, generation](const NodeExecutionRecord& record) {
        postToMainThread([self, generation, record] {
            if (self)
                self->handleNodeRecord(generation, record);
        });
    };
    request.logHandler = [self, generation](const LogLine& line) {
        postToMainThread([self, generation, line] {
            if (self)
                self->handleLogLine(generation, line);
        });
    };

    // The launcher is the application's: it keeps the flow alive with the
    // run and saves it, also when the editor closes meanwhile; the run is
    // then settled (its registry entry ended, its caller answered) once
    // saved, without a session. The editor keeps its own registry entry (a
    // queued run takes it over) and its own live displays.
    const QPointer<RunRegistry> registry(m_deps.registry.get());
    const QPointer<BreakpointTable> breakpoints(m_deps.breakpoints.get());
    RunLauncher::Request launch{
        .flow = m_deps.flow.shared(), .triggerNodeID = triggerNodeID, .payload = chosen, .runID = live->runID};
    launch.engineRequest = std::move(request);
    launch.engine = m_deps.engine;
    launch.options.registryEntry = RunLauncher::RegistryEntry::None;
    launch.options.savePlaceholder = false;
    launch.options.announceStart = false;
    launch.options.showStatusesOnFlow = false;
    launch.options.keepPlaceholderStart = false;
    launch.ended = [self, live](const ExecutionRun& run) {
        live->ended = run;
        if (self)
            self->finishRun(live, run);
    };
    m_deps.launcher->start(std::move(launch), [self, live, registry, breakpoints](const RunLauncher::Outcome& outcome) {
        if (self) {
            self->countAfterSave(live, outcome.run, outcome.saveError);
            return;
        }
        if (breakpoints)
            breakpoints->forgetRun(live->runID);  // released when the session went
        if (live->settled)
            return;
        live->settled = true;
        if (auto done = std::exchange(live->done, nullptr))
            done(outcome.run);
        if (registry)
            registry->endRun(live->registryID);
    });
}

void RunSession::runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                            std::function<void(std::optional<ExecutionRun>)> done)
{
    if (m_isRunning) {
        done(std::nullopt);
        return;
    }
    // The same steps as run() with validation skipped, but the caller is
    // answered with the run this call started, whatever runs after it.
    if (const auto message = refusal(triggerNodeID)) {
        m_deps.host->setLastError(message);
        done(std::nullopt);
        return;
    }
    m_deps.host->setValidationErrors({});
    startRun(triggerNodeID, payload, std::move(done), false);
}

void RunSession::testNode(const WorkflowNode& node)
{
    const QString path = nodeconfig::text(node.config(), QStringLiteral("testFilePath")).value_or(QString()).trimmed();
    if (path.isEmpty()) {
        m_deps.host->setLastError(QStringLiteral("Choose a file first to test this node."));
        return;
    }
    run(node.id(), TriggerTestPayloads::file(path, m_deps.clock->now()), true);
}

// --- live progress ----------------------------------------------------------------

void RunSession::handleNodeStatus(quint64 generation, const QUuid& nodeID, const NodeExecutionStatus& status,
                                  const QUuid& registryRunID)
{
    m_deps.registry->updateProgress(registryRunID, nodeID, status);
    if (generation != m_runGeneration)
        return;  // a stopped run's late report; a newer run owns the cards
    if (const WorkflowNodePtr node = m_deps.flow->node(nodeID))
        node->setExecutionStatus(status);
    m_deps.ticks->nodeStatusChanged(nodeID, status);
    if (!status.is(NodeExecutionStatus::Kind::incoming))
        return;
    for (const Connection& connection : m_deps.flow->connections()) {
        if (connection.targetNodeID != nodeID)
            continue;
        const WorkflowNodePtr source = m_deps.flow->node(connection.sourceNodeID);
        if (!source || !source->executionStatus().is(NodeExecutionStatus::Kind::success))
            continue;
        if (connection.sourcePortID == u"outlet_yes" || connection.sourcePortID == u"outlet_no") {
            const auto annotation = source->executionAnnotation();
            if (!annotation || QStringLiteral("outlet_") + annotation->toLower() != connection.sourcePortID)
                continue;
        }
        m_deps.host->lightLiveConnection(connection.id);
    }
}

void RunSession::handleNodeRecord(quint64 generation, const NodeExecutionRecord& record)
{
    if (generation == m_runGeneration && m_liveLog)
        m_liveLog->appendRecord(record);
}

void RunSession::handleLogLine(quint64 generation, const LogLine& line)
{
    if (generation == m_runGeneration && m_liveLog)
        m_liveLog->append(line);
}

void RunSession::stopRun()
{
    // Only the run this Stop was pressed for: its own breakpoints wake and its
    // own stop source is requested. Other flows' paused nodes keep waiting,
    // and a run started after this one is never reached.
    if (m_liveRun) {
        m_deps.breakpoints->resumeRun(m_liveRun->runID);
        m_liveRun->stop.request_stop();
        m_liveRun.reset();
    }
    setRunning(false);
    setOwnsLiveRun(false);
    setMirroring(false);
    // The queued starts made here go; queued trigger events still run,
    // through their hand-offs, once the editor is at rest.
    const QList<HeldEvent> events = takeEvents(m_pendingTriggers);
    setPendingTriggers({});
    if (m_liveLog)
        m_liveLog->finishStreaming();
    if (const auto liveRunID = m_deps.history->liveRunID()) {
        const QDateTime now = m_deps.clock->now();
        m_deps.history->updateRun(*liveRunID, [&now](ExecutionRun& run) {
            run.status = ExecutionRunStatus::Cancelled;
            run.endTime = now;
        });
    }
    m_deps.history->setLiveRunID(std::nullopt);
    setLiveLog(nullptr);
    m_deps.ticks->cancelCountUps();
    for (const WorkflowNodePtr& node : m_deps.flow->nodes()) {
        if (node->executionStatus().is(NodeExecutionStatus::Kind::running))
            node->setExecutionStatus(NodeExecutionStatus::idle());
        if (node->typeID() == NodeTypeID::utilityTimer && node->executionAnnotation())
            node->setExecutionAnnotation(std::nullopt);
    }
    handOn(events);
}

// --- completion ---------------------------------------------------------------------

void RunSession::finishRun(const std::shared_ptr<LiveRun>& live, ExecutionRun run)
{
    // A run stopped and followed by a newer one finishes quietly: it is saved
    // and announced, but the editor's live state belongs to the newer run.
    const bool current = live->generation == m_runGeneration;
    if (m_liveRun == live)
        m_liveRun.reset();
    if (current) {
        m_deps.ticks->cancelCountUps();
        if (m_liveLog)
            m_liveLog->finishStreaming();
        m_deps.ticks->applyFinalTimerAndDelayAnnotations(run);
    }
    m_deps.history->updateRun(run.id, [&run](ExecutionRun& entry) { entry = run; });
    if (current) {
        m_deps.history->setLiveRunID(std::nullopt);
        m_deps.history->setLastRun(run);
        m_deps.history->followRun(run.id);
        setRunning(false);
        setOwnsLiveRun(false);
        if (run.status == ExecutionRunStatus::Failed) {
            for (const NodeExecutionRecord& record : sortedRecords(run.nodeResults)) {
                if (record.status.is(NodeExecutionStatus::Kind::failed)) {
                    m_deps.host->setLastError(record.nodeName + QStringLiteral(" failed: ")
                                 + failureDisplayText(record.error.value_or(QStringLiteral("unknown error"))));
                    break;
                }
            }
        }
        setLiveLog(nullptr);
    }

}

void RunSession::countAfterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run,
                                const std::optional<QString>& saveError)
{
    if (saveError) {
        afterSave(live, run, SaveOutcome{saveError, std::nullopt, std::nullopt});
        return;
    }
    const QPointer<RunSession> self(this);
    m_deps.history->countRuns([self, live, run](const std::expected<qint64, QString>& count) {
        if (!self)
            return;
        SaveOutcome outcome;
        if (count)
            outcome.count = *count;
        else
            outcome.countError = count.error();
        self->afterSave(live, run, outcome);
    });
}

void RunSession::afterSave(const std::shared_ptr<LiveRun>& live, const ExecutionRun& run,
                           const SaveOutcome& outcome)
{
    // A run that was not saved lives only in memory now: the user must know,
    // and a failed count is told apart from a lost run.
    if (outcome.saveError) {
        // Logged with the run's ids by the launcher that tried the save.
        m_deps.host->setLastError(QStringLiteral("The run could not be saved to the history: ") + *outcome.saveError);
    } else if (outcome.countError) {
        qWarning().noquote() << QStringLiteral("[Ferrowisps] Failed to save execution: ") + *outcome.countError;
        m_deps.host->setLastError(QStringLiteral("The run was saved, but the number of runs could not be read: ") + *outcome.countError);
    } else if (outcome.count) {
        m_deps.history->setTotalRunCount(*outcome.count);
    }
    if (live->generation == m_runGeneration) {
        QList<NodeExecutionResult> results;
        for (const NodeExecutionRecord& record : sortedRecords(run.nodeResults))
            results << NodeExecutionResult::from(record);
        setExecutionResults(results);
    }
    if (auto done = std::exchange(live->done, nullptr))
        done(run);

    // Only copies the photo trigger made are removed; the store refuses any
    // other path, whatever the payload says.
    if (const auto value = live->payload.valueAtPath(QStringLiteral("filePath"))) {
        if (const auto path = value->stringValue(); path && PhotoScratchStore::isScratchFile(*path)) {
            const QString scratch = *path;
            m_deps.scheduler->schedule(QUuid::createUuid(), kScratchRemovalDelay,
                                       [scratch] { PhotoScratchStore::removeScratchFile(scratch); });
        }
    }

    if (m_pendingTriggers.isEmpty()) {
        endRegistryEntry(live);
        return;
    }
    // The entry ends once the next run has started, so the flow shows as
    // running without a gap.
    const QPointer<RunSession> self(this);
    restartFirstQueued([self, live] {
        if (self)
            self->endRegistryEntry(live);
    });
}

void RunSession::endRegistryEntry(const std::shared_ptr<LiveRun>& live)
{
    if (std::exchange(live->settled, true))
        return;
    m_ownRuns.remove(live->registryID);
    m_deps.registry->endRun(live->registryID);
}

void RunSession::restartFirstQueued(std::function<void()> then)
{
    QList<PendingTrigger> queue = m_pendingTriggers;
    const PendingTrigger next = queue.takeFirst();
    setPendingTriggers(queue);
    // Held under the timer's key until the restart: a session that goes
    // meanwhile hands a trigger event over instead.
    const QUuid key = QUuid::createUuid();
    m_restarting.insert(key, next);
    const QPointer<RunSession> self(this);
    m_deps.scheduler->schedule(key, kQueuedEventPause, [self, key, then] {
        if (!self)
            return;
        const PendingTrigger entry = self->m_restarting.take(key);
        self->request(entry.triggerNodeID, entry.triggerPayload, false, self->m_handoffs.take(entry.id));
        if (then)
            then();
        // An entry that was refused or handed on started nothing: the next
        // one would otherwise wait for a run that never comes.
        if (!self->m_isRunning && !self->m_pendingTriggers.isEmpty() && self->m_restarting.isEmpty())
            self->restartFirstQueued({});
    });
}

QList<RunSession::HeldEvent> RunSession::takeEvents(const QList<PendingTrigger>& entries)
{
    QList<HeldEvent> events;
    for (const PendingTrigger& entry : entries) {
        if (EventHandoff handoff = m_handoffs.take(entry.id); handoff && entry.triggerNodeID)
            events << HeldEvent{*entry.triggerNodeID, entry.triggerPayload, std::move(handoff)};
    }
    return events;
}

void RunSession::handOn(const QList<HeldEvent>& events)
{
    for (const HeldEvent& event : events)
        event.handoff(event.triggerNodeID, event.payload);
}

// --- runs started elsewhere --------------------------------------------------------

void RunSession::mirrorExternalRunIfNeeded()
{
    if (m_ownsLiveRun)
        return;
    const auto& runs = m_deps.registry->activeRuns();
    const bool active = std::any_of(runs.cbegin(), runs.cend(), [&](const RunRegistry::RunInfo& info) {
        return info.workflowID == m_deps.flow->id() && !m_ownRuns.contains(info.id);
    });
    if (!active) {
        if (m_isMirroringExternalRun)
            stopMirroringExternalRun();
        return;
    }
    if (!m_isMirroringExternalRun) {
        setMirroring(true);
        setRunning(true);
        m_deps.host->setShouldExpandDrawer(true);
        m_deps.host->resetRunPresentation(false);
        // Once the runs stored meanwhile are in, the followed run's stored
        // row (if its starter saved one while running) becomes the live entry.
        m_deps.history->mergeStoredRuns(std::nullopt, [this] {
            if (!m_isMirroringExternalRun)
                return;
            for (const ExecutionRun& run : m_deps.history->runs()) {
                if (run.status == ExecutionRunStatus::Running) {
                    m_deps.history->setLiveRunID(run.id);
                    m_deps.history->followRun(run.id);
                    return;
                }
            }
        });
    }
    if (const auto progress = m_deps.registry->activeRun(m_deps.flow->id()))
        applyMirroredProgress(*progress);
}

void RunSession::stopMirroringExternalRun()
{
    if (!m_isMirroringExternalRun)
        return;
    setMirroring(false);
    setRunning(false);
    m_deps.history->setLiveRunID(std::nullopt);
    // Events queued behind the followed run start now as after a run of
    // the editor's own; nothing else would start them.
    if (!m_pendingTriggers.isEmpty() && m_restarting.isEmpty())
        restartFirstQueued({});
    m_deps.history->mergeStoredRuns(std::nullopt, [this] {
        if (m_deps.history->runs().isEmpty())
            return;
        m_deps.history->followRun(m_deps.history->runs().first().id);
        m_deps.host->applyRunAnnotations();
    });
}

void RunSession::applyMirroredProgress(const RunRegistry::RunProgress& progress)
{
    for (const QUuid& id : progress.completedNodeIDs) {
        if (const WorkflowNodePtr node = m_deps.flow->node(id)) {
            node->setExecutionStatus(progress.failedNodeIDs.contains(id) ? NodeExecutionStatus::failed(QString())
                                                                         : NodeExecutionStatus::success());
        }
    }
    if (progress.currentNodeID) {
        if (const WorkflowNodePtr node = m_deps.flow->node(*progress.currentNodeID))
            node->setExecutionStatus(NodeExecutionStatus::running());
    }
}
