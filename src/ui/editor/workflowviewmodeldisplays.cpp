#include "ui/editor/workflowviewmodel.h"

#include "catalog/nodetyperegistry.h"
#include "engine/subflowplayback.h"
#include "model/nodeconfig.h"
#include "nodes/logic/formatduration.h"
#include "store/viewers/timeseriesstore.h"
#include "platform/keepawakemanager.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/previewflowcache.h"
#include "ui/editor/internal/editorinternals.h"

namespace {

QString timerMode(const WorkflowNode& node)
{
    return nodeconfig::text(node.config(), QStringLiteral("mode")).value_or(QStringLiteral("start"));
}

QString stopName(const WorkflowNode& node)
{
    if (const auto name = nodeconfig::text(node.config(), QStringLiteral("stopTimerName")))
        return *name;
    return nodeconfig::text(node.config(), QStringLiteral("timerName")).value_or(QString());
}

std::int64_t wholeMilliseconds(double seconds)
{
    return std::int64_t(seconds * 1000.0);
}

}  // namespace

// --- timers ------------------------------------------------------------------------

void WorkflowViewModel::updateTimerCountUps(const QUuid& nodeID, const NodeExecutionStatus& status,
                                            const Workflow& workflow)
{
    const WorkflowNodePtr node = workflow.node(nodeID);
    if (!node || node->typeID() != EditorTypes::timer)
        return;
    const QString mode = timerMode(*node);
    if (mode == u"start" && status.is(NodeExecutionStatus::Kind::success)) {
        const QString name = nodeconfig::text(node->config(), QStringLiteral("timerName")).value_or(QStringLiteral("Timer 1"));
        const QDateTime start = m_deps.clock->now();
        for (const QUuid& id : workflow.downstreamNodeIDs(nodeID)) {
            const WorkflowNodePtr stop = workflow.node(id);
            if (stop && stop->typeID() == EditorTypes::timer && nodeconfig::text(stop->config(), QStringLiteral("mode")) == u"stop"
                && stopName(*stop) == name)
                startCountUp(stop, start);
        }
        return;
    }
    if (mode == u"stop"
        && (status.is(NodeExecutionStatus::Kind::incoming) || status.is(NodeExecutionStatus::Kind::running))) {
        if (const auto tick = m_countUps.take(nodeID); tick.token) {
            m_deps.scheduler->cancel(tick.key);
            emit timerCountUpTasksChanged();
        }
    }
}

void WorkflowViewModel::startCountUp(const WorkflowNodePtr& stopTimer, const QDateTime& start)
{
    const QUuid id = stopTimer->id();
    if (const auto old = m_countUps.value(id); old.token)
        m_deps.scheduler->cancel(old.key);
    const Tick tick{m_nextTickToken++, QUuid::createUuid()};
    m_countUps.insert(id, tick);
    emit timerCountUpTasksChanged();
    countUpTick(stopTimer, id, start, tick.token);
}

void WorkflowViewModel::countUpTick(std::weak_ptr<WorkflowNode> node, const QUuid& nodeID, const QDateTime& start,
                                    quint64 token)
{
    const auto tick = m_countUps.value(nodeID);
    const WorkflowNodePtr stopTimer = node.lock();
    if (tick.token != token || !stopTimer)
        return;
    const qint64 elapsed = std::max<qint64>(0, start.msecsTo(m_deps.clock->now()));
    stopTimer->setExecutionAnnotation(formatDuration(elapsed));
    m_deps.scheduler->schedule(tick.key, kCountUpTick,
                               [this, node, nodeID, start, token] { countUpTick(node, nodeID, start, token); });
}

void WorkflowViewModel::applyFinalTimerAndDelayAnnotations(ExecutionRun& run)
{
    for (auto it = run.nodeResults.begin(); it != run.nodeResults.end(); ++it) {
        const WorkflowNodePtr node = m_workflow->node(it.key());
        if (!node)
            continue;
        NodeExecutionRecord& record = it.value();
        std::optional<QString> duration;
        if (node->typeID() == EditorTypes::timer && nodeconfig::text(node->config(), QStringLiteral("mode")) == u"stop"
            && record.outputPayload) {
            if (const auto value = record.outputPayload->valueAtPath(QStringLiteral("durationFormatted")))
                duration = value->stringValue();
        }
        if (duration) {
            node->setExecutionAnnotation(duration);
            record.annotation = duration;
            const auto stopped = record.outputPayload->valueAtPath(QStringLiteral("timerName"));
            const QString stoppedName = stopped ? stopped->stringValue().value_or(QString()) : QString();
            for (auto other = run.nodeResults.begin(); other != run.nodeResults.end(); ++other) {
                const WorkflowNodePtr start = m_workflow->node(other.key());
                if (start && start->typeID() == EditorTypes::timer && timerMode(*start) == u"start"
                    && nodeconfig::text(start->config(), QStringLiteral("timerName")).value_or(QStringLiteral("Timer 1")) == stoppedName) {
                    start->setExecutionAnnotation(duration);
                    other.value().annotation = duration;
                }
            }
            continue;
        }
        if (node->typeID() == EditorTypes::delay && record.status.is(NodeExecutionStatus::Kind::success)) {
            node->setExecutionAnnotation(QStringLiteral("0s"));
            record.annotation = QStringLiteral("0s");
        }
    }
}

// --- keep-awake ----------------------------------------------------------------------

void WorkflowViewModel::refreshKeepAwakeCountdowns()
{
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        if (node->typeID() != EditorTypes::keepAwake)
            continue;
        const QUuid id = node->id();
        const std::optional<double> left = m_deps.keepAwake->remaining(id);
        if (left && *left > 0) {
            node->setExecutionAnnotation(QStringLiteral("Remaining ") + formatDuration(wholeMilliseconds(*left)));
            if (!m_countdowns.contains(id))
                startCountdown(id);
            continue;
        }
        cancelCountdown(id);
        node->setExecutionAnnotation(m_deps.keepAwake->isHeld(id) ? std::optional<QString>(QStringLiteral("Awake"))
                                                                  : std::nullopt);
    }
}

void WorkflowViewModel::startCountdown(const QUuid& nodeID)
{
    const Tick tick{m_nextTickToken++, QUuid::createUuid()};
    m_countdowns.insert(nodeID, tick);
    emit keepAwakeCountdownTasksChanged();
    const quint64 token = tick.token;
    m_deps.scheduler->schedule(tick.key, kCountdownTick, [this, nodeID, token] { countdownTick(nodeID, token); });
}

void WorkflowViewModel::countdownTick(const QUuid& nodeID, quint64 token)
{
    const Tick tick = m_countdowns.value(nodeID);
    if (tick.token != token)
        return;
    const WorkflowNodePtr node = m_workflow->node(nodeID);
    if (!node)
        return;
    const std::optional<double> left = m_deps.keepAwake->remaining(nodeID);
    if (left && *left > 0) {
        node->setExecutionAnnotation(QStringLiteral("Remaining ") + formatDuration(wholeMilliseconds(*left)));
        m_deps.scheduler->schedule(tick.key, kCountdownTick, [this, nodeID, token] { countdownTick(nodeID, token); });
        return;
    }
    node->setExecutionAnnotation(std::nullopt);
    m_countdowns.remove(nodeID);
    emit keepAwakeCountdownTasksChanged();
}

void WorkflowViewModel::cancelCountdown(const QUuid& nodeID)
{
    const auto found = m_countdowns.constFind(nodeID);
    if (found == m_countdowns.cend())
        return;
    m_deps.scheduler->cancel(found->key);
    m_countdowns.erase(found);
    emit keepAwakeCountdownTasksChanged();
}

bool WorkflowViewModel::shouldRearmAfterRemoving(const QUuid& nodeID) const
{
    return rearmNeededFor(m_workflow->node(nodeID));
}

void WorkflowViewModel::stopKeepAwake(const QUuid& nodeID)
{
    cancelCountdown(nodeID);
    m_deps.keepAwake->release(nodeID);
}

void WorkflowViewModel::clearDownstreamTimeSeries(const QUuid& nodeID)
{
    for (const QUuid& id : m_workflow->downstreamNodeIDs(nodeID))
        TimeSeriesStore::shared().remove(id);
}

// --- inline edit of a called flow ------------------------------------------------------

void WorkflowViewModel::beginSharedFlowEdit(const QUuid& runNodeID, const QUuid& flowID, const QUuid& nodeID)
{
    if (m_sharedFlowEditTarget && m_sharedFlowEditTarget->sourceFlowID == flowID) {
        if (m_sharedFlowEditVM)
            m_sharedFlowEditVM->setSelectedNodeIDs({nodeID});
        setSharedFlowEditTarget(SharedFlowEditTarget{runNodeID, flowID, nodeID});
        setSelectedNodeIDs({});
        setSelectedConnectionIDs({});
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
    setSelectedNodeIDs({});
    setSelectedConnectionIDs({});
    std::unique_ptr<WorkflowViewModel> child = std::move(m_sharedFlowEditVM);
    if (!child) {
        Dependencies deps = m_deps;
        deps.triggers = nullptr;
        child = std::make_unique<WorkflowViewModel>(flow, deps);
    }
    child->m_previewCacheFlowID = flowID;
    child->setSelectedNodeIDs({nodeID});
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
        SubflowPlaybackSink::shared().registerSession(m_previewSession.get());
    }
    return *m_previewSession;
}
