#pragma once

#include "model/nodeexecutionstatus.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <map>
#include <optional>
#include <utility>

class WallClock;

// The live table of runs in progress: which flow runs, since when and how
// far it got. Starters of runs register each run, feed it every node status
// and end it; views watch it. Main thread only.
//
// A burst of files can put a thousand runs of one flow in flight, and every
// one of their steps is a change that each view reads back: the per-flow
// questions (is it running, its latest run) are answered from an index kept
// beside the table, so what a change costs never grows with the runs in
// flight.
class RunRegistry : public QObject {
    Q_OBJECT
public:
    struct RunProgress {
        QSet<QUuid> completedNodeIDs;
        std::optional<QUuid> currentNodeID;
        // The completed nodes that failed, so a view following the run from
        // elsewhere can show them as failed rather than succeeded.
        QSet<QUuid> failedNodeIDs;
        bool operator==(const RunProgress&) const = default;
    };
    struct RunInfo {
        QUuid id;
        QUuid workflowID;
        QDateTime startTime;
        RunProgress progress;
        bool operator==(const RunInfo&) const = default;
    };

    explicit RunRegistry(const WallClock& clock, QObject* parent = nullptr);

    // Registers a new run of the flow and returns its id. A flow may have
    // several runs at once.
    QUuid beginRun(const QUuid& workflowID);
    // Removes the run; observers hear of it even when the id was unknown.
    void endRun(const QUuid& runID);
    // Records one status change of a node of a registered run.
    void updateProgress(const QUuid& runID, const QUuid& nodeID, const NodeExecutionStatus& status);
    void resetProgress(const QUuid& runID);

    // The progress of the flow's latest run, if it has one: the one started
    // last, of two started at the same time the one begun last.
    std::optional<RunProgress> activeRun(const QUuid& workflowID) const;
    const QSet<QUuid>& runningWorkflowIDs() const { return m_running; }
    bool isRunning(const QUuid& workflowID) const { return m_running.contains(workflowID); }

    const QHash<QUuid, RunInfo>& activeRuns() const { return m_activeRuns; }
    void setActiveRuns(const QHash<QUuid, RunInfo>& runs);

signals:
    // Every change is announced before and after the table changes.
    void activeRunsAboutToChange();
    void activeRunsChanged();

private:
    // A flow's runs in the order they began: by start time, then by the
    // order they were registered in.
    using RunOrder = std::pair<qint64, quint64>;
    void index(const RunInfo& info);
    void unindex(const RunInfo& info);
    void reindex();

    const WallClock& m_clock;
    QHash<QUuid, RunInfo> m_activeRuns;
    // Each flow's runs in flight, and where each run stands among them.
    QHash<QUuid, std::map<RunOrder, QUuid>> m_runsByFlow;
    QHash<QUuid, RunOrder> m_orderOfRun;
    // The flows with a run in flight: the keys of m_runsByFlow.
    QSet<QUuid> m_running;
    quint64 m_registered = 0;
};
