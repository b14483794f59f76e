#pragma once

#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "store/databasemanager.h"
#include "store/flowsavequeue.h"
#include "store/liveflows.h"
#include "store/workflowstore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>

class UnstoredEdits;
#include <memory>

// One shared flow object per called flow, for the canvas's read-only previews
// of sub-flows and for editing such a flow in place. The object is the
// process's live one (`LiveFlows`): the library's and every editor's, so an
// edit made in a preview card is what the flow's own editor opens, and an
// edit made there is what the card shows. It loads a flow once when nobody
// has it live, counts the holds on it, drops it when the last holder lets go,
// and saves the edits made to it after a short pause. Saves of one flow run
// strictly one after another, each writing the flow as it is when that save
// begins. After each save that succeeded it posts "ferrowisps.workflowSaved"
// with the cache as sender and the flow's id under "workflowID".
//
// Main thread only. Loads run on the calling thread; writes run on the save
// queue's thread from a snapshot taken on the main thread.
class PreviewFlowCache final : public QObject {
public:
    // `scheduler` null: the cache makes timers of its own on its thread.
    // A save that fails goes to `unstored` (when given), which tries it
    // again until it is stored.
    PreviewFlowCache(DatabaseManager& db, NotificationCenter& center, LiveFlows& liveFlows,
                     TimeoutScheduling* scheduler = nullptr, UnstoredEdits* unstored = nullptr,
                     QObject* parent = nullptr);
    ~PreviewFlowCache() override;

    // The cached flow after taking one hold on it: the live one when someone
    // holds it already, else loaded first; null when it cannot be loaded (no such flow, or the database
    // failed, which is logged). Each flow returned is matched by one release.
    std::shared_ptr<Workflow> workflow(const QUuid& id);
    // The cached flow without loading and without a hold, or null.
    std::shared_ptr<Workflow> cachedWorkflow(const QUuid& id) const;
    // Gives back one hold; the last one drops the entry and a save scheduled
    // but not yet begun (flush before releasing to keep it).
    void release(const QUuid& id);
    // The holds on a cached flow; 0 when it is not cached.
    int holdCount(const QUuid& id) const;

    // A save of the cached flow after `delay` seconds; a later schedule, a
    // flush or the last release cancels it. Nothing for a flow not cached.
    void scheduleSave(const QUuid& id, double delay);
    // Cancels a scheduled save and saves at once; `done` runs on this thread
    // once that save has ended (at once for a flow that is not cached).
    void flushPendingSave(const QUuid& id, std::function<void()> done = {});

    // Blocks until every save has ended. For shutdown and tests.
    void waitForSaves();

private:
    struct Entry {
        std::shared_ptr<Workflow> workflow;
        int refcount = 0;
        QUuid debounceID;        // the key of its scheduled save
        bool debouncePending = false;
    };
    // Saves of one flow waiting for the one running.
    struct Chain {
        bool running = false;
        QList<std::function<void()>> waiting;
    };

    void performSave(const QUuid& id, std::function<void()> done);
    void startSave(const QUuid& id, std::function<void()> done);
    void saveEnded(const QUuid& id);

    WorkflowStore m_store;
    NotificationCenter& m_center;
    LiveFlows& m_liveFlows;
    std::unique_ptr<QtTimeoutScheduler> m_ownScheduler;
    TimeoutScheduling& m_scheduler;
    QHash<QUuid, Entry> m_entries;
    QHash<QUuid, Chain> m_chains;
    UnstoredEdits* m_unstored;
    FlowSaveQueue m_queue;
};
