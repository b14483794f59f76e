#pragma once

#include "model/workflow.h"
#include "model/workflowsnapshot.h"
#include "platform/timeoutscheduling.h"
#include "store/databasemanager.h"
#include "store/flowsavequeue.h"
#include "store/liveflows.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

class WorkflowStore;

// The live flows holding an edit the store has not taken (a full disk, a
// refused write), whoever made the edit and whether an editor shows the flow
// or not: each is kept alive and written again, later and later, until one of
// its writes lands. Whoever writes a live flow and fails hands it here; a
// flow deleted meanwhile is not written back (the store refuses to bring a
// deleted flow back, and the flow is dropped then).
//
// A quit asks while a flow is here. Where nobody can be asked (a termination
// signal, the session ending) what is left is written beside the database,
// and the next start puts it back into the store.
//
// Main thread only; the scheduler and the live flows outlive it.
class UnstoredEdits final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        QUuid id;
        QString name;
        QString reason;
    };

    UnstoredEdits(TimeoutScheduling& scheduler, DatabaseManager& db, LiveFlows& liveFlows, QObject* parent = nullptr);
    // Waits for the writes under way; drops the retries.
    ~UnstoredEdits() override;

    // A write of `flow` failed for `reason`: it is kept and tried again
    // until stored (at once when it is here already: the retry keeps its
    // pace).
    void keep(Workflow& flow, const QString& reason);
    // The flows still holding an edit not stored, in the order they came.
    QList<Entry> entries() const;
    bool isEmpty() const { return entries().isEmpty(); }
    // Why the flow's latest edit is not stored; none when it is.
    std::optional<QString> reason(const QUuid& id) const;

    // Writes every flow here once more now and waits for the writes: none
    // when all are stored, else what to tell the user.
    std::optional<QString> storeNow();
    // Blocks until the writes under way have ended and been handled.
    void waitForWrites() { m_queue.waitForIdle(); }
    // What is still not stored, for a question or a message: the names.
    static QString describe(const QList<Entry>& entries);

    // Seconds before retry `attempt` (1, 2, ...): 2, 4, 8 ... up to a minute.
    static double retryDelay(int attempt);

    // The file beside the database where edits go that nobody could be
    // asked about.
    static QString asideFile(const DatabaseManager& db);
    // Writes the flows still not stored into `path`, whole or not at all,
    // readable by this user only; removes the file when none is left.
    std::expected<void, QString> writeAside(const QString& path) const;
    // Puts the flows an earlier process wrote into `path` back into the
    // store and removes the file; their names (none without a file). The
    // file stays when the store refuses them, to be tried at the next start.
    static std::expected<QStringList, QString> restoreAside(const QString& path, WorkflowStore& store);
    // The file's content and back, for the flows' full value (ids and all).
    static QByteArray encode(const QList<WorkflowSnapshot>& flows);
    static std::expected<QList<WorkflowSnapshot>, QString> decode(const QByteArray& document);

signals:
    // A flow came or its edit was stored at last.
    void changed();
    // A write of the flow landed after it came here.
    void stored(const QUuid& id);

private:
    struct Kept {
        QPointer<Workflow> flow;
        // Keeps the library's object (and its edit) alive while here.
        std::shared_ptr<Workflow> hold;
        QString reason;
        int attempt = 0;
        QUuid timer;
        bool writing = false;
    };
    void schedule(const QUuid& id);
    void write(const QUuid& id);
    void onWritten(const QUuid& id, const FlowSaveQueue::Result& result);
    void drop(const QUuid& id);

    TimeoutScheduling& m_scheduler;
    LiveFlows& m_liveFlows;
    QHash<QUuid, Kept> m_kept;
    QList<QUuid> m_order;
    FlowSaveQueue m_queue;
};
