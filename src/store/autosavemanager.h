#pragma once

#include "model/workflow.h"
#include "platform/timeoutscheduling.h"
#include "store/databasemanager.h"
#include "store/flowsavequeue.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

class UnstoredEdits;

// Saves the flow open in the editor a short while after each change: every
// request replaces the one before, so a burst of edits gives one write, half a
// second after the last of them. The editor screen owns one for as long as it
// shows a flow, and asks it for a save whenever the flow changes.
//
// The flow is read on the main thread when the pause ends (so the save holds
// every change made up to then) and written on the save queue's thread. A
// failed write is logged and tried again a few times, later and later, with
// the flow as it is then; a newer request supersedes the retries. The first
// failure is announced at once, and a write that lands after failures says so.
// Given the process's record of unstored edits, a failed write goes there
// instead, which tries it again until it is stored, the editor open or not
// (and a write of it landing there counts as this manager's). Owners
// destroy the manager before the flow: a save still pending then is written
// at once (unless cancel() dropped it). A flow object that is gone when its pause ends is not saved (it may
// have been deleted, and must not come back).
//
// Main thread only; the scheduler must outlive the manager.
class AutoSaveManager final : public QObject {
    Q_OBJECT
public:
    static constexpr double debounceInterval = 0.5;
    static constexpr int maxRetries = 3;

    explicit AutoSaveManager(TimeoutScheduling& scheduler, DatabaseManager& db = DatabaseManager::shared(),
                             UnstoredEdits* unstored = nullptr, QObject* parent = nullptr);
    // Writes a pending save now and waits for the writes under way.
    ~AutoSaveManager() override;

    void scheduleSave(Workflow& flow);
    // Writes a pending save (or retry) now instead of after its pause.
    void flush();
    // Drops a pending save (or retry) without writing it, and waits for a
    // write already under way: for a flow about to be deleted, which no save
    // may bring back afterwards. A later scheduleSave() works as before.
    void cancel();

    // A pause (or a retry's wait) is running.
    bool hasPendingSave() const { return m_pending; }
    // Blocks until every write has ended and its result has been handled.
    void waitForWrites() { m_queue.waitForIdle(); }

    // Seconds before retry `attempt` (1, 2, ...): 2, 4, 8.
    static double retryDelay(int attempt);

signals:
    // A write failed (its retries follow): the flow is not saved until one
    // of them, or the next edit's write, lands. Once for a run of failures.
    void saveFailed(const QString& message);
    // A write landed after saveFailed.
    void saveRecovered();

private:
    void fire(int attempt);
    void onWritten(const FlowSaveQueue::Result& result, const QUuid& flowID, quint64 request, int attempt);

    TimeoutScheduling& m_scheduler;
    const QUuid m_timerID = QUuid::createUuid();
    QPointer<Workflow> m_flow;
    bool m_pending = false;
    int m_pendingAttempt = 0;
    quint64 m_request = 0;
    bool m_failing = false;
    UnstoredEdits* m_unstored;
    FlowSaveQueue m_queue;
};
