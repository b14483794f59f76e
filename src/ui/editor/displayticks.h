#pragma once

#include "engine/executionrun.h"
#include "model/workflow.h"
#include "platform/required.h"
#include "platform/requiredshared.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <chrono>
#include <memory>

class KeepAwakeControlling;
class NotificationCenter;
class TimeoutScheduling;
class WallClock;

// The ticking displays on an open flow's cards: a stop timer counting up
// from the moment its start timer finished, and a keep-awake node counting
// its hold down (or showing "Awake" for a hold without an end). Each display
// ticks on the injected scheduler under a key of its own and carries a token
// that a cancelled display no longer matches, so a late tick changes nothing.
// Main thread only.
class DisplayTicks final : public QObject {
    Q_OBJECT
public:
    static constexpr double kCountUpTick = 0.1;
    static constexpr double kCountdownTick = 1.0;

    struct Dependencies {
        Required<Workflow> flow;
        Required<const WallClock> clock;
        Required<TimeoutScheduling> scheduler;
        RequiredShared<KeepAwakeControlling> keepAwake;  // the countdowns read its holds
        Required<NotificationCenter> notifications;
    };

    // Follows the keep-awake holds from the start.
    explicit DisplayTicks(Dependencies dependencies, QObject* parent = nullptr);
    ~DisplayTicks() override;

    QSet<QUuid> countUpNodeIDs() const { return {m_countUps.keyBegin(), m_countUps.keyEnd()}; }
    QSet<QUuid> countdownNodeIDs() const { return {m_countdowns.keyBegin(), m_countdowns.keyEnd()}; }

    // A live status of a run: a start timer's success starts the count-up
    // of the stop timers after it that share its name; reaching a stop timer
    // ends its own.
    void nodeStatusChanged(const QUuid& nodeID, const NodeExecutionStatus& status);
    void cancelCountUps();
    // The measured times on the finished run's timers (both ends) and "0s"
    // on its delays, on the cards and in the run's records.
    void applyFinalTimerAndDelayAnnotations(ExecutionRun& run);

    void refreshKeepAwakeCountdowns();
    // Ends the node's countdown and gives its hold back.
    void stopKeepAwake(const QUuid& nodeID);

signals:
    void countUpsChanged();

private:
    struct Tick {
        quint64 token = 0;
        QUuid key;
    };

    // `start` on the clock's monotonic reading: the count follows time
    // passed, not the wall clock.
    void startCountUp(const WorkflowNodePtr& stopTimer, std::chrono::steady_clock::time_point start);
    void countUpTick(std::weak_ptr<WorkflowNode> node, const QUuid& nodeID, std::chrono::steady_clock::time_point start,
                     quint64 token);
    void startCountdown(const QUuid& nodeID);
    void countdownTick(const QUuid& nodeID, quint64 token);
    void cancelCountdown(const QUuid& nodeID);

    Dependencies m_deps;
    QHash<QUuid, Tick> m_countUps;
    QHash<QUuid, Tick> m_countdowns;
    quint64 m_nextTickToken = 1;
    quint64 m_keepAwakeObserver = 0;
};
