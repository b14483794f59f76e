#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

// The runs that wait at breakpoint nodes, keyed by run and node, and how to
// wake each. Resuming or stopping one run releases only that run's waiting
// nodes; a stopped run's wait ends at once. Several runs may wait at the
// same node: each keeps its own place and none is lost. A run nobody can
// continue any more (its editor went) is released: it goes on as if it had
// no breakpoints.
class BreakpointTable : public QObject {
    Q_OBJECT
public:
    enum class Wake { Resumed, Cancelled };

    static BreakpointTable& shared();

    // Blocks the calling thread (giving its pool slot back) until the wait of
    // (runID, nodeID) is resumed or a stop is requested through `stop`.
    Wake wait(const QUuid& runID, const QUuid& nodeID, std::stop_token stop);

    // Wakes the run waiting at the node that came first; nothing when none waits.
    void resume(const QUuid& nodeID);
    void resume(const QUuid& runID, const QUuid& nodeID);
    // Wakes every waiting node of one run (stopping that run).
    void resumeRun(const QUuid& runID);
    // Wakes every waiting run.
    void resumeAll();
    // Wakes every waiting node of one run and lets its later breakpoints pass
    // at once, until forgetRun() for it (once the run is over).
    void releaseRun(const QUuid& runID);
    void forgetRun(const QUuid& runID);

    // Node ids at which at least one run waits.
    QSet<QUuid> pausedNodeIDs() const;
    QList<QUuid> waitingNodes(const QUuid& runID) const;
    int waiterCount() const;

signals:
    // Emitted whenever a wait begins or ends, on the thread that changed it.
    void pausedNodeIDsChanged();

private:
    friend class BreakpointTableTestPeer;

    struct Waiter {
        QUuid runID;
        QUuid nodeID;
        bool woken = false;
    };
    void wakeLocked(const std::shared_ptr<Waiter>& waiter);
    void wakeRunLocked(const QUuid& runID);

    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    QList<std::shared_ptr<Waiter>> m_waiters; // in the order the waits began
    QSet<QUuid> m_released;
};
