#include "ui/editor/workflowviewmodel.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/breakpointtable.h"
#include "engine/subflowplayback.h"
#include "model/expandembeddedjson.h"
#include "model/observablefield.h"
#include "model/workflowsnapshot.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/executionstore.h"
#include "store/previewflowcache.h"
#include "store/viewers/filelogstore.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "ui/editor/confirmationpresenter.h"
#include "ui/editor/triggerarming.h"

#include <QPointer>
#include <QPromise>

#include <algorithm>
#include <utility>

namespace {

// What a past run shows in a log viewer is masked the way live log lines
// are: a bearer token in a stored input never reappears in the clear.
PayloadValue maskedForDisplay(const PayloadValue& value)
{
    return value.mappingLeaves([](const PayloadValue& leaf) {
        if (leaf.type() != PayloadValue::Type::String)
            return leaf;
        return PayloadValue::string(PayloadValue::maskedBearerText(leaf.text()));
    });
}

// The text of a condition's evaluation value; only whether it contains
// "→ Yes" matters, so numbers and Booleans (which never do) need no text.
std::optional<QString> evaluationText(const PayloadValue& value)
{
    switch (value.type()) {
    case PayloadValue::Type::String:
    case PayloadValue::Type::File:
        return value.text();
    case PayloadValue::Type::Json:
    case PayloadValue::Type::Array:
        return value.stringValue();
    case PayloadValue::Type::Number:
    case PayloadValue::Type::Boolean:
        return value.stringValue().value_or(QString());
    default:
        return std::nullopt;
    }
}

}  // namespace

WorkflowViewModel::WorkflowViewModel(std::shared_ptr<Workflow> workflow, Dependencies dependencies, QObject* parent)
    : QObject(parent),
      m_workflow(std::move(workflow)),
      m_deps(std::move(dependencies)),
      m_history(*m_deps.executions, *m_deps.historyReads, m_workflow->id()),
      m_ticks(DisplayTicks::Dependencies{
          .flow = *m_workflow,
          .clock = *m_deps.clock,
          .scheduler = *m_deps.scheduler,
          .keepAwake = m_deps.keepAwake.shared(),
          .notifications = *m_deps.notifications,
      }),
      m_session(RunSession::Dependencies{
          .flow = m_workflow,
          .registry = *m_deps.registry,
          .types = *m_deps.types,
          .clock = *m_deps.clock,
          .scheduler = *m_deps.scheduler,
          .breakpoints = *m_deps.breakpoints,
          .engine = m_deps.engine,
          .launcher = *m_deps.launcher,
          .pacedRuns = m_deps.pacedRuns,
          .history = m_history,
          .ticks = m_ticks,
          .host = *this,
      })
{
    m_undoManager.follow(*m_workflow);
    // A trigger node added, deleted, brought back by an undo or pasted joins
    // or leaves the armed flow once the edit in hand is done (a pasted node
    // gets its configuration after it was added); the flow's other triggers
    // stay as they are.
    if (m_deps.triggers) {
        connect(m_workflow.get(), &Workflow::nodesChanged, this, [this] {
            if (isArmed())
                scheduleTriggerRefresh(0);
        });
    }
    m_history.loadFirstPage();
    // Every stored run is announced once saved: runs of this flow started
    // elsewhere (a trigger's headless run, the tray, an assistant) join the
    // history while the editor is open, not only those played here.
    m_deps.notifications->addObserver(Notifications::workflowRunFinished, this, [this](const Notification& note) {
        if (note.userInfo.value(QStringLiteral("workflowID")).toUuid() != m_workflow->id())
            return;
        const QUuid runID = note.userInfo.value(QStringLiteral("runID")).toUuid();
        m_history.mergeStoredRuns(runID.isNull() ? std::nullopt : std::optional<QUuid>(runID));
    });
}

WorkflowViewModel::~WorkflowViewModel()
{
    // The triggers follow edits made just before the model goes (an inline
    // edit ended within the pause after typing) rather than never.
    if (m_pendingArming == PendingArming::Refresh)
        takePendingRearm();
    m_deps.scheduler->cancel(m_rearmKey);
    if (m_registeredPlaybackFlowID && m_previewSession
        && m_deps.playback->session(*m_registeredPlaybackFlowID) == m_previewSession.get())
        m_deps.playback->removeSession(*m_registeredPlaybackFlowID);
    if (m_holdsPreviewFlow && m_sharedFlowEditTarget) {
        PreviewFlowCache* cache = m_deps.previewCache;
        const QUuid flowID = m_sharedFlowEditTarget->sourceFlowID;
        m_sharedFlowEditVM.reset();
        cache->flushPendingSave(flowID, [cache, flowID] { cache->release(flowID); });
    }
    // The parts go in reverse: the session (its launcher's saves written)
    // before the displays and the pager (reads on their way finished) it uses.
}

// --- the model's own fields -----------------------------------------------------------

void WorkflowViewModel::setLastError(const std::optional<QString>& message)
{
    if (storeChanged(m_lastError, message))
        emit lastErrorChanged();
}

void WorkflowViewModel::setShouldExpandDrawer(bool value)
{
    if (storeChanged(m_shouldExpandDrawer, value))
        emit shouldExpandDrawerChanged();
}

void WorkflowViewModel::setValidationErrors(const QStringList& errors)
{
    if (storeChanged(m_validationErrors, errors))
        emit validationErrorsChanged();
}

void WorkflowViewModel::setSharedFlowEditTarget(const std::optional<SharedFlowEditTarget>& target)
{
    if (storeChanged(m_sharedFlowEditTarget, target))
        emit sharedFlowEditTargetChanged();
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

bool WorkflowViewModel::isArmed() const
{
    return m_deps.triggers && m_deps.triggers->isArmed(m_workflow->id());
}

WorkflowNodePtr WorkflowViewModel::singleSelectedNode() const
{
    const QSet<QUuid>& selected = m_selection.nodeIDs();
    if (selected.size() != 1)
        return nullptr;
    return m_workflow->node(*selected.cbegin());
}

// --- plain edits ------------------------------------------------------------------

void WorkflowViewModel::updateNodeConfig(const QUuid& nodeID, const QString& key, const AnyCodable& value)
{
    const WorkflowNodePtr node = m_workflow->node(nodeID);
    // A re-arm still waiting for the end of a burst of edits counts as armed.
    const bool armed = node && (isArmed() || m_pendingArming == PendingArming::Rearm);
    const qsizetype destructiveBefore = armed ? m_workflow->destructiveSummaries().size() : 0;
    if (node)
        node->setConfigValue(key, value);
    m_workflow->touch();
    saveInlineEditSoon();
    if (!armed)
        return;
    const bool triggerNode = isEntryNodeType(*m_deps.types, node->typeID());
    if (m_previewCacheFlowID) {
        // A called flow edited inline runs by itself when it is armed: its
        // triggers follow the edit as they do in the flow's own editor, or
        // it goes on firing as it was before the change the user sees.
        if (triggerNode)
            scheduleTriggerRefresh(kRearmDelay);
        return;
    }
    // An armed flow runs by itself: a change that makes it destructive must
    // be confirmed like arming a destructive flow, not slip in unasked.
    const bool becameMoreDestructive = m_workflow->destructiveSummaries().size() > destructiveBefore;
    if (!triggerNode && !becameMoreDestructive)
        return;
    if (!becameMoreDestructive) {
        // Typing in a trigger's field is a burst of edits: that one trigger
        // is started again with them once they have stopped for a moment,
        // not between two keystrokes; the flow stays armed meanwhile, its
        // other triggers untouched.
        scheduleTriggerRefresh(kRearmDelay);
        return;
    }
    // More destructive than when it was armed: the flow is disarmed at once
    // and armed again (asking once) when the edits have stopped for a moment,
    // not re-armed and asked about between two keystrokes.
    if (m_pendingArming != PendingArming::Rearm)
        m_deps.triggers->disarm(m_workflow->id());
    m_pendingArming = PendingArming::Rearm;
    m_deps.scheduler->schedule(m_rearmKey, kRearmDelay, [this] { settlePendingArming(); });
}

void WorkflowViewModel::scheduleTriggerRefresh(double delay)
{
    if (m_pendingArming == PendingArming::Rearm)
        return;
    m_pendingArming = PendingArming::Refresh;
    m_deps.scheduler->schedule(m_rearmKey, delay, [this] { settlePendingArming(); });
}

void WorkflowViewModel::settlePendingArming()
{
    const PendingArming pending = std::exchange(m_pendingArming, PendingArming::None);
    if (pending == PendingArming::Rearm)
        rearmTriggersIfNeeded();
    else if (pending == PendingArming::Refresh && isArmed())
        m_deps.triggers->refresh(m_workflow);
}

void WorkflowViewModel::setNodeCustomName(const QUuid& nodeID, const QString& name)
{
    if (const WorkflowNodePtr node = m_workflow->node(nodeID))
        node->setCustomName(name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    m_workflow->touch();
    saveInlineEditSoon();
}

void WorkflowViewModel::saveInlineEditSoon()
{
    // A called flow edited inline is saved through the preview cache, which
    // the editor's own auto-save never writes.
    if (m_previewCacheFlowID)
        m_deps.previewCache->scheduleSave(*m_previewCacheFlowID, kInlineSaveDelay);
}

bool WorkflowViewModel::takePendingRearm()
{
    if (m_pendingArming == PendingArming::None)
        return false;
    m_deps.scheduler->cancel(m_rearmKey);
    if (m_pendingArming == PendingArming::Refresh) {
        settlePendingArming();
        return false;
    }
    m_pendingArming = PendingArming::None;
    return true;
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

void WorkflowViewModel::nodeRemoving(const QUuid& nodeID)
{
    m_ticks.stopKeepAwake(nodeID);
    clearDownstreamTimeSeries(nodeID);
}

void WorkflowViewModel::removeNodeSteps(const QUuid& nodeID)
{
    nodeRemoving(nodeID);
    m_workflow->removeNode(nodeID);
}

void WorkflowViewModel::removeNode(const QUuid& nodeID)
{
    removeNodeSteps(nodeID);
    m_selection.removeNode(nodeID);
}

void WorkflowViewModel::removeConnection(const QUuid& connectionID)
{
    m_selection.removeConnection(connectionID);
    m_workflow->removeConnection(connectionID);
}

// --- undoable deleting --------------------------------------------------------------

bool WorkflowViewModel::deleteSelection()
{
    const QPointer<WorkflowViewModel> self(this);
    DeleteItemsAction::Hooks hooks;
    hooks.nodeRemoving = [self](const QUuid& nodeID) {
        if (self)
            self->nodeRemoving(nodeID);
    };
    hooks.itemsChanged = [self](const QList<WorkflowNodePtr>&) {
        if (self)
            self->deletedItemsChanged();
    };
    auto action = std::make_shared<DeleteItemsAction>(*m_workflow, m_selection.nodeIDs(), m_selection.connectionIDs(),
                                                      std::move(hooks));
    m_selection.clear();
    if (action->isEmpty())
        return false;
    m_undoManager.perform(std::move(action), *m_workflow);
    return true;
}

void WorkflowViewModel::deletedItemsChanged()
{
    // Ids of what a redo removed again may still be selected.
    const Workflow::NodeMap& present = m_workflow->nodes();
    QSet<QUuid> selectedNodes = m_selection.nodeIDs();
    selectedNodes.removeIf([&present](const QUuid& id) { return !present.contains(id); });
    m_selection.setNodeIDs(selectedNodes);
    const Workflow::ConnectionMap& connections = m_workflow->connections();
    QSet<QUuid> selectedConnections = m_selection.connectionIDs();
    selectedConnections.removeIf([&connections](const QUuid& id) { return !connections.contains(id); });
    m_selection.setConnectionIDs(selectedConnections);
}

// --- undoable enabling and disabling ---------------------------------------------

void WorkflowViewModel::toggleDisabledForSelection()
{
    QList<WorkflowNodePtr> nodes;
    for (const QUuid& id : m_selection.nodeIDs()) {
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
    // Written as the other edits are, not only when the inline edit ends.
    saveInlineEditSoon();
}

// --- runs ------------------------------------------------------------------------------

void WorkflowViewModel::run(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation)
{
    m_session.run(triggerNodeID, payload, skipValidation);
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
    m_session.runAndWait(triggerNodeID, payload, std::move(done));
}

void WorkflowViewModel::lightLiveConnection(const QUuid& connectionID)
{
    m_liveGlow.insert(connectionID);
    emit liveExecutionGlowConnectionIDsChanged();
}

// --- a run's look on the canvas ------------------------------------------------------

bool WorkflowViewModel::isViewingHistoricalRun() const
{
    const std::optional<QUuid> selected = m_history.selectedRunID();
    return selected && selected != m_history.liveRunID() && !m_session.isRunning();
}

void WorkflowViewModel::applyRunAnnotations()
{
    const std::optional<ExecutionRun> run = m_history.selectedRun();
    if (!run || m_session.isRunning() || run->id == m_history.liveRunID())
        return;
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        const auto record = run->nodeResults.constFind(node->id());
        if (record == run->nodeResults.cend()) {
            node->setExecutionStatus(NodeExecutionStatus::idle());
            node->setExecutionAnnotation(std::nullopt);
            continue;
        }
        node->setExecutionStatus(record->status);
        node->setExecutionAnnotation(record->status.is(NodeExecutionStatus::Kind::disabled) ? std::nullopt
                                                                                             : record->annotation);
    }
    m_ticks.refreshKeepAwakeCountdowns();

    QSet<QUuid> taken;
    for (const Connection& connection : m_workflow->connections()) {
        const auto record = run->nodeResults.constFind(connection.sourceNodeID);
        if (record == run->nodeResults.cend() || !record->status.is(NodeExecutionStatus::Kind::success))
            continue;
        const bool branch = connection.sourcePortID == u"outlet_yes" || connection.sourcePortID == u"outlet_no";
        bool lit = false;
        if (record->annotation) {
            lit = connection.sourcePortID == QStringLiteral("outlet_") + record->annotation->toLower();
        } else if (!branch) {
            lit = true;
        } else if (record->outputPayload) {
            const auto value = record->outputPayload->data.constFind(QStringLiteral("_eval.result"));
            if (value != record->outputPayload->data.constEnd()) {
                if (const auto text = evaluationText(*value)) {
                    const QString port = text->contains(QStringLiteral("→ Yes")) ? QStringLiteral("outlet_yes")
                                                                                  : QStringLiteral("outlet_no");
                    lit = connection.sourcePortID == port;
                }
            }
        }
        if (lit)
            taken.insert(connection.id);
    }
    setGlow(m_historicalGlow, taken, &WorkflowViewModel::historicalGlowConnectionIDsChanged, false);

    LogViewerStore& viewers = *m_deps.viewers.logs;
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        if (node->typeID() != NodeTypeID::utilityLogViewer)
            continue;
        const auto record = run->nodeResults.constFind(node->id());
        if (record == run->nodeResults.cend() || !record->inputPayload) {
            viewers.removePayload(node->id());
            continue;
        }
        PayloadMap shown;
        for (auto it = record->inputPayload->data.cbegin(); it != record->inputPayload->data.cend(); ++it)
            shown.insert(it.key(), maskedForDisplay(expandEmbeddedJSON(it.value())));
        viewers.setPayload(node->id(), PayloadValue::json(shown));
    }
    newCanvasRefreshToken();
}

void WorkflowViewModel::clearRunAnnotations()
{
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        node->setExecutionStatus(NodeExecutionStatus::idle());
        node->setExecutionAnnotation(std::nullopt);
        if (node->typeID() == NodeTypeID::utilityLogViewer)
            m_deps.viewers.logs->removePayload(node->id());
    }
    m_ticks.refreshKeepAwakeCountdowns();
    setGlow(m_historicalGlow, {}, &WorkflowViewModel::historicalGlowConnectionIDsChanged, true);
    newCanvasRefreshToken();
}

void WorkflowViewModel::resetRunPresentation(bool clearTimeSeries)
{
    m_session.clearExecutionResults();
    setGlow(m_historicalGlow, {}, &WorkflowViewModel::historicalGlowConnectionIDsChanged, true);
    setGlow(m_streamingGlow, {}, &WorkflowViewModel::streamingGlowConnectionIDsChanged, true);
    setGlow(m_liveGlow, {}, &WorkflowViewModel::liveExecutionGlowConnectionIDsChanged, true);
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        node->setExecutionStatus(NodeExecutionStatus::idle());
        node->setExecutionAnnotation(std::nullopt);
        const QString type = node->typeID();
        if (type == NodeTypeID::utilityLogViewer)
            m_deps.viewers.logs->removePayload(node->id());
        else if (type == NodeTypeID::utilityFileLogViewer)
            m_deps.viewers.fileLogs->entries.remove(node->id());
        else if (type == NodeTypeID::utilityTimeSeriesViewer && clearTimeSeries)
            m_deps.viewers.timeSeries->remove(node->id());
    }
    m_ticks.refreshKeepAwakeCountdowns();
    if (m_previewSession)
        m_previewSession->reset();
}

void WorkflowViewModel::startStreamingGlow(const QUuid& nodeID)
{
    const QSet<QUuid> downstream = m_workflow->downstreamNodeIDs(nodeID);
    QSet<QUuid> lit;
    for (const Connection& connection : m_workflow->connections()) {
        if (connection.sourceNodeID == nodeID || downstream.contains(connection.sourceNodeID))
            lit.insert(connection.id);
    }
    setGlow(m_streamingGlow, lit, &WorkflowViewModel::streamingGlowConnectionIDsChanged, false);
}

void WorkflowViewModel::clearStreamingGlow()
{
    setGlow(m_streamingGlow, {}, &WorkflowViewModel::streamingGlowConnectionIDsChanged, true);
}

// --- displays and inline edits -------------------------------------------------------

void WorkflowViewModel::clearDownstreamTimeSeries(const QUuid& nodeID)
{
    for (const QUuid& id : m_workflow->downstreamNodeIDs(nodeID))
        m_deps.viewers.timeSeries->remove(id);
}

// --- inline edit of a called flow ------------------------------------------------------

void WorkflowViewModel::beginSharedFlowEdit(const QUuid& runNodeID, const QUuid& flowID, const QUuid& nodeID)
{
    if (m_sharedFlowEditTarget && m_sharedFlowEditTarget->sourceFlowID == flowID) {
        if (m_sharedFlowEditVM)
            m_sharedFlowEditVM->selection().setNodeIDs({nodeID});
        setSharedFlowEditTarget(SharedFlowEditTarget{runNodeID, flowID, nodeID});
        m_selection.setNodeIDs({});
        m_selection.setConnectionIDs({});
        return;
    }
    PreviewFlowCache* cache = m_deps.previewCache;
    if (m_sharedFlowEditTarget && m_holdsPreviewFlow) {
        // A switch writes the edits still waiting for the previous flow
        // before giving its hold back, so a quick switch loses nothing.
        const QUuid previous = m_sharedFlowEditTarget->sourceFlowID;
        m_holdsPreviewFlow = false;
        cache->flushPendingSave(previous, [cache, previous] { cache->release(previous); });
        setSharedFlowEditVM(nullptr);
    }
    std::shared_ptr<Workflow> flow = cache->workflow(flowID);
    if (!flow) {
        // Nothing is held any more: the target goes too, so a later end
        // cannot give a hold back twice.
        setSharedFlowEditVM(nullptr);
        setSharedFlowEditTarget(std::nullopt);
        return;
    }
    m_holdsPreviewFlow = true;
    m_selection.setNodeIDs({});
    m_selection.setConnectionIDs({});
    std::unique_ptr<WorkflowViewModel> child = std::move(m_sharedFlowEditVM);
    if (!child)
        child = std::make_unique<WorkflowViewModel>(flow, m_deps);
    child->m_previewCacheFlowID = flowID;
    child->selection().setNodeIDs({nodeID});
    setSharedFlowEditVM(std::move(child));
    setSharedFlowEditTarget(SharedFlowEditTarget{runNodeID, flowID, nodeID});
}

void WorkflowViewModel::endSharedFlowEdit()
{
    if (!m_sharedFlowEditTarget)
        return;
    const QUuid flowID = m_sharedFlowEditTarget->sourceFlowID;
    setSharedFlowEditTarget(std::nullopt);
    setSharedFlowEditVM(nullptr);
    if (!m_holdsPreviewFlow)
        return;
    m_holdsPreviewFlow = false;
    PreviewFlowCache* cache = m_deps.previewCache;
    cache->flushPendingSave(flowID, [cache, flowID] { cache->release(flowID); });
}

RunNodePreviewSession& WorkflowViewModel::previewSession()
{
    if (!m_previewSession) {
        m_previewSession = std::make_unique<RunNodePreviewSession>(m_workflow->id());
        m_registeredPlaybackFlowID = m_workflow->id();
        m_deps.playback->registerSession(m_previewSession.get());
    }
    return *m_previewSession;
}
