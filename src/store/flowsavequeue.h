#pragma once

#include "model/workflow.h"
#include "model/workflowsnapshot.h"
#include "store/databaseerror.h"
#include "store/databasemanager.h"
#include "store/workflowstore.h"

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <expected>
#include <functional>

// Writes flow snapshots through a WorkflowStore of its own, one at a time and
// in the order they were queued, on a thread of its own, so the main thread
// never waits for the database. Each result comes back through `done` on the
// thread that made the queue (the main thread), through its event loop.
//
// One write at a time keeps saves of a flow in order: an older snapshot can
// never land after a newer one and undo it.
class FlowSaveQueue final : public QObject {
public:
    // The revision stored, or why nothing was.
    using Result = std::expected<qint64, DatabaseError>;
    using Done = std::function<void(const Result&)>;

    explicit FlowSaveQueue(DatabaseManager& db, QObject* parent = nullptr);
    // Waits for the write in progress and those queued; results not yet
    // handed back are dropped.
    ~FlowSaveQueue() override;

    // The snapshot must be taken on the flow's own thread before it comes here.
    void enqueue(const WorkflowSnapshot& flow, Done done = {});
    // Writes the live flow as it is now; once the write has landed, the flow
    // (while it lives) is told what it holds is stored, before `done` runs.
    void enqueue(Workflow& flow, Done done = {});

    // Writes queued or running whose result has not been handed back yet.
    int pendingCount() const { return m_pending; }

    // Blocks until every queued write has ended and its `done` has run,
    // including writes queued by those `done`s. On the queue's own thread:
    // for shutdown and tests.
    void waitForIdle();

private:
    // Waits for the write under way, at quit no longer than its deadline.
    void waitForPool();
    WorkflowStore m_store;
    QThreadPool m_pool;
    int m_pending = 0;
};
