#include "ui/editor/workflowviewmodel.h"

#include "engine/runlauncher.h"

#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runlauncher.h"
#include "engine/subflowplayback.h"
#include "model/observablefield.h"
#include "store/viewers/timeseriesstore.h"
#include "platform/keepawakemanager.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/executionstore.h"
#include "store/previewflowcache.h"
#include "ui/editor/confirmationpresenter.h"
#include "ui/editor/internal/editorinternals.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/editor/triggerarming.h"

Q_LOGGING_CATEGORY(lcWorkflowViewModel, "com.ferrowisps.app.workflow-viewmodel")

WorkflowViewModel::WorkflowViewModel(std::shared_ptr<Workflow> workflow, Dependencies dependencies, QObject* parent)
    : QObject(parent), m_workflow(std::move(workflow)), m_deps(std::move(dependencies))
{
    Q_ASSERT(m_deps.keepAwake);
    m_launcher = std::make_unique<RunLauncher>(RunLauncher::Dependencies{
        .runs = *m_deps.executions,
        .notifications = *m_deps.notifications,
        .engine = m_deps.engine,
    });
    m_background.setMaxThreadCount(1);

    loadHistory();
    // The observer ends with this model (its context), so a late
    // notification never reaches a model that is gone.
    m_keepAwakeObserver = m_deps.notifications->addObserver(KeepAwakeManager::didChangeNotification, this,
                                                            [this](const Notification&) { refreshKeepAwakeCountdowns(); });
    refreshKeepAwakeCountdowns();
}

WorkflowViewModel::~WorkflowViewModel()
{
    m_deps.notifications->removeObserver(m_keepAwakeObserver);
    for (auto it = m_countUps.cbegin(); it != m_countUps.cend(); ++it)
        m_deps.scheduler->cancel(it.value().key);
    for (auto it = m_countdowns.cbegin(); it != m_countdowns.cend(); ++it)
        m_deps.scheduler->cancel(it.value().key);
    if (m_registeredPlaybackFlowID && m_previewSession
        && SubflowPlaybackSink::shared().session(*m_registeredPlaybackFlowID) == m_previewSession.get())
        SubflowPlaybackSink::shared().removeSession(*m_registeredPlaybackFlowID);
    if (m_holdsPreviewFlow && m_sharedFlowEditTarget) {
        PreviewFlowCache* cache = m_deps.previewCache;
        const QUuid flowID = m_sharedFlowEditTarget->sourceFlowID;
        m_sharedFlowEditVM.reset();
        cache->flushPendingSave(flowID, [cache, flowID] { cache->release(flowID); });
    }
    // Reads and saves still on their way end before the store can go.
    m_background.waitForDone();
}

// --- the shared announce rule -------------------------------------------------

#define FERROWISPS_STORE(member, value, signal) \
    do {                                        \
        if (storeChanged(member, value))        \
            emit signal();                      \
    } while (false)

void WorkflowViewModel::setSelectedNodeIDs(const QSet<QUuid>& ids) { FERROWISPS_STORE(m_selectedNodeIDs, ids, selectedNodeIDsChanged); }
void WorkflowViewModel::setSelectedConnectionIDs(const QSet<QUuid>& ids) { FERROWISPS_STORE(m_selectedConnectionIDs, ids, selectedConnectionIDsChanged); }
void WorkflowViewModel::setLastError(const std::optional<QString>& message) { FERROWISPS_STORE(m_lastError, message, lastErrorChanged); }
void WorkflowViewModel::clearSelection()
{
    m_selectedNodeIDs.clear();
    emit selectedNodeIDsChanged();
    m_selectedConnectionIDs.clear();
    emit selectedConnectionIDsChanged();
}

void WorkflowViewModel::selectNode(const QUuid& nodeID, bool extending)
{
    if (!extending) {
        setSelectedNodeIDs({nodeID});
        return;
    }
    if (!m_selectedNodeIDs.remove(nodeID))
        m_selectedNodeIDs.insert(nodeID);
    emit selectedNodeIDsChanged();
}

void WorkflowViewModel::setSelectedRunID(const std::optional<QUuid>& id) { FERROWISPS_STORE(m_selectedRunID, id, selectedRunIDChanged); }
void WorkflowViewModel::setShouldExpandDrawer(bool value) { FERROWISPS_STORE(m_shouldExpandDrawer, value, shouldExpandDrawerChanged); }
void WorkflowViewModel::setRunning(bool value) { FERROWISPS_STORE(m_isRunning, value, isRunningChanged); }
void WorkflowViewModel::setOwnsLiveRun(bool value) { FERROWISPS_STORE(m_ownsLiveRun, value, ownsLiveRunChanged); }
void WorkflowViewModel::setMirroring(bool value) { FERROWISPS_STORE(m_isMirroringExternalRun, value, isMirroringExternalRunChanged); }
void WorkflowViewModel::setLiveRunID(const std::optional<QUuid>& id) { FERROWISPS_STORE(m_liveRunID, id, liveRunIDChanged); }
void WorkflowViewModel::setHasMoreRuns(bool value) { FERROWISPS_STORE(m_hasMoreRuns, value, hasMoreRunsChanged); }
void WorkflowViewModel::setTotalRunCount(qint64 value) { FERROWISPS_STORE(m_totalRunCount, value, totalRunCountChanged); }
void WorkflowViewModel::setValidationErrors(const QStringList& errors) { FERROWISPS_STORE(m_validationErrors, errors, validationErrorsChanged); }
void WorkflowViewModel::setSharedFlowEditTarget(const std::optional<SharedFlowEditTarget>& target) { FERROWISPS_STORE(m_sharedFlowEditTarget, target, sharedFlowEditTargetChanged); }
#undef FERROWISPS_STORE

void WorkflowViewModel::setRunHistory(QList<ExecutionRun> history)
{
    m_runHistory = std::move(history);
    emit runHistoryChanged();
}

void WorkflowViewModel::setLastRun(const std::optional<ExecutionRun>& run)
{
    m_lastRun = run;
    emit lastRunChanged();
}

void WorkflowViewModel::setExecutionResults(QList<NodeExecutionResult> results)
{
    m_executionResults = std::move(results);
    emit executionResultsChanged();
}

void WorkflowViewModel::setPendingTriggers(QList<PendingTrigger> triggers)
{
    m_pendingTriggers = std::move(triggers);
    emit pendingTriggersChanged();
}

void WorkflowViewModel::setLiveLog(std::unique_ptr<LiveTerminalLog> log)
{
    m_liveLog = std::move(log);
    emit liveLogChanged();
}

void WorkflowViewModel::setSharedFlowEditVM(std::unique_ptr<WorkflowViewModel> child)
{
    m_sharedFlowEditVM = std::move(child);
    emit sharedFlowEditVMChanged();
}

void WorkflowViewModel::setGlow(QSet<QUuid>& field, const QSet<QUuid>& value, void (WorkflowViewModel::*signal)(),
                                bool always)
{
    if (storeChanged(field, value) || always)
        emit(this->*signal)();
}

void WorkflowViewModel::newCanvasRefreshToken()
{
    m_canvasRefreshToken = QUuid::createUuid();
    emit canvasRefreshTokenChanged();
}

void WorkflowViewModel::refreshCanvas()
{
    newCanvasRefreshToken();
}

QSet<QUuid> WorkflowViewModel::timerCountUpNodeIDs() const
{
    return QSet<QUuid>(m_countUps.keyBegin(), m_countUps.keyEnd());
}

QSet<QUuid> WorkflowViewModel::keepAwakeCountdownNodeIDs() const
{
    return QSet<QUuid>(m_countdowns.keyBegin(), m_countdowns.keyEnd());
}

bool WorkflowViewModel::isArmed() const
{
    return m_deps.triggers && m_deps.triggers->isArmed(m_workflow->id());
}

WorkflowNodePtr WorkflowViewModel::singleSelectedNode() const
{
    if (m_selectedNodeIDs.size() != 1)
        return nullptr;
    return m_workflow->node(*m_selectedNodeIDs.cbegin());
}

// --- plain edits ------------------------------------------------------------------

bool WorkflowViewModel::rearmNeededFor(const WorkflowNodePtr& node) const
{
    if (!node || !isArmed())
        return false;
    const auto definition = m_deps.types->definition(node->typeID());
    return definition && (definition->category == NodeCategory::Trigger || definition->category == NodeCategory::Emitter);
}

void WorkflowViewModel::updateNodeConfig(const QUuid& nodeID, const QString& key, const AnyCodable& value)
{
    const WorkflowNodePtr node = m_workflow->node(nodeID);
    const bool armed = !m_previewCacheFlowID && node && isArmed();
    const qsizetype destructiveBefore = armed ? m_workflow->destructiveSummaries().size() : 0;
    if (node)
        node->setConfigValue(key, value);
    m_workflow->touch();
    if (m_previewCacheFlowID) {
        m_deps.previewCache->scheduleSave(*m_previewCacheFlowID, kInlineSaveDelay);
        return;
    }
    if (!armed)
        return;
    // An armed flow runs by itself: a change that makes it destructive must
    // be confirmed like arming a destructive flow, not slip in unasked.
    const bool becameMoreDestructive = m_workflow->destructiveSummaries().size() > destructiveBefore;
    if (rearmNeededFor(node) || becameMoreDestructive) {
        m_deps.triggers->disarm(m_workflow->id());
        rearmTriggersIfNeeded();
    }
}

void WorkflowViewModel::setNodeCustomName(const QUuid& nodeID, const QString& name)
{
    if (const WorkflowNodePtr node = m_workflow->node(nodeID))
        node->setCustomName(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    m_workflow->touch();
    // A called flow edited inline is saved through the preview cache, which
    // the editor's own auto-save never writes.
    if (m_previewCacheFlowID)
        m_deps.previewCache->scheduleSave(*m_previewCacheFlowID, kInlineSaveDelay);
}

void WorkflowViewModel::rearmTriggersIfNeeded()
{
    if (!m_deps.triggers)
        return;
    if (m_workflow->hasDestructiveNodes()) {
        QStringList lines{QStringLiteral("When armed, the following will run automatically:")};
        for (const DestructiveSummary& summary : m_workflow->destructiveSummaries()) {
            QString line = QStringLiteral("• ") + summary.displayName;
            if (summary.hintCopy)
                line += QStringLiteral(" — ") + *summary.hintCopy;
            lines << line;
        }
        const ConfirmationPresenter::Request request{
            QStringLiteral("This workflow contains a destructive action"), lines.join(u'\n'),
            QStringLiteral("Arm Anyway"), QStringLiteral("Cancel"), QStringLiteral("exclamationmark.shield.fill"),
            QStringLiteral("Destructive action")};
        if (!m_deps.confirmations || !m_deps.confirmations->confirm(request))
            return;
    }
    m_deps.triggers->arm(m_workflow);
}

void WorkflowViewModel::removeNodeSteps(const QUuid& nodeID)
{
    stopKeepAwake(nodeID);
    clearDownstreamTimeSeries(nodeID);
    m_workflow->removeNode(nodeID);
}

void WorkflowViewModel::removeNode(const QUuid& nodeID)
{
    const bool rearm = shouldRearmAfterRemoving(nodeID);
    removeNodeSteps(nodeID);
    m_selectedNodeIDs.remove(nodeID);
    emit selectedNodeIDsChanged();
    if (rearm) {
        m_deps.triggers->disarm(m_workflow->id());
        rearmTriggersIfNeeded();
    }
}

void WorkflowViewModel::deleteSelectedNodes()
{
    bool rearm = false;
    for (const QUuid& id : m_selectedNodeIDs) {
        rearm = shouldRearmAfterRemoving(id) || rearm;
        removeNodeSteps(id);
    }
    m_selectedNodeIDs.clear();
    emit selectedNodeIDsChanged();
    if (rearm) {
        m_deps.triggers->disarm(m_workflow->id());
        rearmTriggersIfNeeded();
    }
}

void WorkflowViewModel::removeConnection(const QUuid& connectionID)
{
    m_selectedConnectionIDs.remove(connectionID);
    emit selectedConnectionIDsChanged();
    m_workflow->removeConnection(connectionID);
}

void WorkflowViewModel::deleteSelectedConnections()
{
    for (const QUuid& id : m_selectedConnectionIDs)
        m_workflow->removeConnection(id);
    m_selectedConnectionIDs.clear();
    emit selectedConnectionIDsChanged();
}

QString WorkflowViewModel::pendingTriggerLabel(const PendingTrigger& trigger)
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

// --- undoable enabling and disabling ---------------------------------------------

void WorkflowViewModel::toggleDisabledForSelection()
{
    QList<WorkflowNodePtr> nodes;
    for (const QUuid& id : m_selectedNodeIDs) {
        if (const WorkflowNodePtr node = m_workflow->node(id))
            nodes << node;
    }
    if (nodes.isEmpty())
        return;
    const bool target = std::any_of(nodes.cbegin(), nodes.cend(), [](const WorkflowNodePtr& n) { return !n->isDisabled(); });
    TriggerArming* triggers = m_deps.triggers;
    const auto tell = [triggers](const Workflow& flow, const QUuid& id) {
        if (triggers)
            triggers->updateTriggerNode(flow, id);
    };
    QList<WorkflowActionPtr> actions;
    for (const WorkflowNodePtr& node : nodes) {
        if (node->isDisabled() != target)
            actions << std::make_shared<SetNodeDisabledAction>(node->id(), node->isDisabled(), tell);
    }
    if (actions.size() == 1)
        m_undoManager.perform(actions.first(), *m_workflow);
    else if (actions.size() > 1)
        m_undoManager.performGroup(actions, *m_workflow);
}

void WorkflowViewModel::setNodeDisabled(const QUuid& nodeID, bool disabled)
{
    const WorkflowNodePtr node = m_workflow->node(nodeID);
    if (!node || node->isDisabled() == disabled)
        return;
    TriggerArming* triggers = m_deps.triggers;
    m_undoManager.perform(std::make_shared<SetNodeDisabledAction>(nodeID, node->isDisabled(),
                                                                  [triggers](const Workflow& flow, const QUuid& id) {
                                                                      if (triggers)
                                                                          triggers->updateTriggerNode(flow, id);
                                                                  }),
                          *m_workflow);
}

// --- validation -------------------------------------------------------------------

QStringList WorkflowViewModel::validate(const Workflow& workflow) const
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
        if (reachable.contains(node->id()) || node->typeID().startsWith(QStringLiteral("trigger.")))
            continue;
        messages << QStringLiteral("Node '") + node->displayName(*m_deps.types)
                        + QStringLiteral("' is not connected to any trigger and will never execute.");
    }
    return messages;
}

TimeoutScheduling& WorkflowViewModel::scheduler() const
{
    return *m_deps.scheduler;
}

NotificationCenter& WorkflowViewModel::notifications() const
{
    return *m_deps.notifications;
}
