#pragma once

#include "model/nodeexecutionstatus.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <optional>

class WallClock;

// The live table of runs in progress: which flow runs, since when and how
// far it got. Starters of runs register each run, feed it every node status
// and end it; views watch it. Main thread only.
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

    // The progress of the flow's latest run, if it has one.
    std::optional<RunProgress> activeRun(const QUuid& workflowID) const;
    QSet<QUuid> runningWorkflowIDs() const;

    const QHash<QUuid, RunInfo>& activeRuns() const { return m_activeRuns; }
    void setActiveRuns(const QHash<QUuid, RunInfo>& runs);

signals:
    // Every change is announced before and after the table changes.
    void activeRunsAboutToChange();
    void activeRunsChanged();

private:
    const WallClock& m_clock;
    QHash<QUuid, RunInfo> m_activeRuns;
};
