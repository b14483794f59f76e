#include "ui/editor/displayticks.h"

#include "catalog/nodetypeids.h"
#include "model/formatduration.h"
#include "model/nodeconfig.h"
#include "platform/keepawakemanager.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"

#include <algorithm>

namespace {

QString timerMode(const WorkflowNode& node)
{
    return nodeconfig::text(node.config(), QStringLiteral("mode")).value_or(QStringLiteral("start"));
}

QString startName(const WorkflowNode& node)
{
    return nodeconfig::text(node.config(), QStringLiteral("timerName")).value_or(QStringLiteral("Timer 1"));
}

QString stopName(const WorkflowNode& node)
{
    if (const auto name = nodeconfig::text(node.config(), QStringLiteral("stopTimerName")))
        return *name;
    return nodeconfig::text(node.config(), QStringLiteral("timerName")).value_or(QString());
}

bool isStopTimer(const WorkflowNode& node)
{
    return node.typeID() == NodeTypeID::utilityTimer
           && nodeconfig::text(node.config(), QStringLiteral("mode")) == u"stop";
}

std::int64_t wholeMilliseconds(double seconds)
{
    return std::int64_t(seconds * 1000.0);
}

}  // namespace

DisplayTicks::DisplayTicks(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies))
{
    // The observer ends with this object (its context), so a late
    // notification never reaches displays that are gone.
    m_keepAwakeObserver = m_deps.notifications->addObserver(KeepAwakeManager::didChangeNotification, this,
                                                           [this](const Notification&) { refreshKeepAwakeCountdowns(); });
    refreshKeepAwakeCountdowns();
}

DisplayTicks::~DisplayTicks()
{
    m_deps.notifications->removeObserver(m_keepAwakeObserver);
    for (auto it = m_countUps.cbegin(); it != m_countUps.cend(); ++it)
        m_deps.scheduler->cancel(it.value().key);
    for (auto it = m_countdowns.cbegin(); it != m_countdowns.cend(); ++it)
        m_deps.scheduler->cancel(it.value().key);
}

// --- timers ------------------------------------------------------------------------

void DisplayTicks::nodeStatusChanged(const QUuid& nodeID, const NodeExecutionStatus& status)
{
    const Workflow& workflow = *m_deps.flow;
    const WorkflowNodePtr node = workflow.node(nodeID);
    if (!node || node->typeID() != NodeTypeID::utilityTimer)
        return;
    const QString mode = timerMode(*node);
    if (mode == u"start" && status.is(NodeExecutionStatus::Kind::success)) {
        const QString name = startName(*node);
        const auto start = m_deps.clock->monotonicNow();
        for (const QUuid& id : workflow.downstreamNodeIDs(nodeID)) {
            const WorkflowNodePtr stop = workflow.node(id);
            if (stop && isStopTimer(*stop) && stopName(*stop) == name)
                startCountUp(stop, start);
        }
        return;
    }
    if (mode == u"stop"
        && (status.is(NodeExecutionStatus::Kind::incoming) || status.is(NodeExecutionStatus::Kind::running))) {
        if (const auto tick = m_countUps.take(nodeID); tick.token) {
            m_deps.scheduler->cancel(tick.key);
            emit countUpsChanged();
        }
    }
}

void DisplayTicks::startCountUp(const WorkflowNodePtr& stopTimer, std::chrono::steady_clock::time_point start)
{
    const QUuid id = stopTimer->id();
    if (const auto old = m_countUps.value(id); old.token)
        m_deps.scheduler->cancel(old.key);
    const Tick tick{m_nextTickToken++, QUuid::createUuid()};
    m_countUps.insert(id, tick);
    emit countUpsChanged();
    countUpTick(stopTimer, id, start, tick.token);
}

void DisplayTicks::countUpTick(std::weak_ptr<WorkflowNode> node, const QUuid& nodeID,
                               std::chrono::steady_clock::time_point start, quint64 token)
{
    const auto tick = m_countUps.value(nodeID);
    const WorkflowNodePtr stopTimer = node.lock();
    if (tick.token != token || !stopTimer)
        return;
    const qint64 elapsed = std::max<qint64>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(m_deps.clock->monotonicNow() - start).count());
    stopTimer->setExecutionAnnotation(formatDuration(elapsed));
    m_deps.scheduler->schedule(tick.key, kCountUpTick,
                              [this, node, nodeID, start, token] { countUpTick(node, nodeID, start, token); });
}

void DisplayTicks::cancelCountUps()
{
    for (auto it = m_countUps.cbegin(); it != m_countUps.cend(); ++it)
        m_deps.scheduler->cancel(it.value().key);
    if (!m_countUps.isEmpty()) {
        m_countUps.clear();
        emit countUpsChanged();
    }
}

void DisplayTicks::applyFinalTimerAndDelayAnnotations(ExecutionRun& run)
{
    const Workflow& workflow = *m_deps.flow;
    for (auto it = run.nodeResults.begin(); it != run.nodeResults.end(); ++it) {
        const WorkflowNodePtr node = workflow.node(it.key());
        if (!node)
            continue;
        NodeExecutionRecord& record = it.value();
        std::optional<QString> duration;
        if (isStopTimer(*node) && record.outputPayload) {
            if (const auto value = record.outputPayload->valueAtPath(QStringLiteral("durationFormatted")))
                duration = value->stringValue();
        }
        if (duration) {
            node->setExecutionAnnotation(duration);
            record.annotation = duration;
            const auto stopped = record.outputPayload->valueAtPath(QStringLiteral("timerName"));
            const QString stoppedName = stopped ? stopped->stringValue().value_or(QString()) : QString();
            for (auto other = run.nodeResults.begin(); other != run.nodeResults.end(); ++other) {
                const WorkflowNodePtr start = workflow.node(other.key());
                if (start && start->typeID() == NodeTypeID::utilityTimer && timerMode(*start) == u"start"
                    && startName(*start) == stoppedName) {
                    start->setExecutionAnnotation(duration);
                    other.value().annotation = duration;
                }
            }
            continue;
        }
        if (node->typeID() == NodeTypeID::actionDelay && record.status.is(NodeExecutionStatus::Kind::success)) {
            node->setExecutionAnnotation(QStringLiteral("0s"));
            record.annotation = QStringLiteral("0s");
        }
    }
}

// --- keep-awake ----------------------------------------------------------------------

void DisplayTicks::refreshKeepAwakeCountdowns()
{
    for (const WorkflowNodePtr& node : m_deps.flow->nodes()) {
        if (node->typeID() != NodeTypeID::actionKeepAwake)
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

void DisplayTicks::startCountdown(const QUuid& nodeID)
{
    const Tick tick{m_nextTickToken++, QUuid::createUuid()};
    m_countdowns.insert(nodeID, tick);
    const quint64 token = tick.token;
    m_deps.scheduler->schedule(tick.key, kCountdownTick, [this, nodeID, token] { countdownTick(nodeID, token); });
}

void DisplayTicks::countdownTick(const QUuid& nodeID, quint64 token)
{
    const Tick tick = m_countdowns.value(nodeID);
    if (tick.token != token)
        return;
    const WorkflowNodePtr node = m_deps.flow->node(nodeID);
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
}

void DisplayTicks::cancelCountdown(const QUuid& nodeID)
{
    const auto found = m_countdowns.constFind(nodeID);
    if (found == m_countdowns.cend())
        return;
    m_deps.scheduler->cancel(found->key);
    m_countdowns.erase(found);
}

void DisplayTicks::stopKeepAwake(const QUuid& nodeID)
{
    cancelCountdown(nodeID);
    m_deps.keepAwake->release(nodeID);
}
