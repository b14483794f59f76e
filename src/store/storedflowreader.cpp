#include "store/storedflowreader.h"

#include "platform/backgroundqueue.h"
#include "platform/mainthreadcall.h"
#include "store/databasemanager.h"
#include "store/workflowstore.h"

#include <QObject>
#include <QPointer>

// Who waits for one read; touched on the main thread only (the reader's
// thread only hands the list on).
struct StoredFlowReader::Waiting {
    QList<std::pair<QPointer<QObject>, Done>> askers;
};

StoredFlowReader::StoredFlowReader(const WorkflowStore& flows)
    : m_database(std::make_unique<DatabaseManager>(flows.databasePath())),
      m_store(std::make_unique<WorkflowStore>(*m_database)),
      m_queue(std::make_unique<BackgroundQueue>(QStringLiteral("flow-reads"), 1))
{
}

StoredFlowReader::~StoredFlowReader()
{
    m_queue->close();
}

void StoredFlowReader::read(const QUuid& id, QObject* receiver, Done done)
{
    std::shared_ptr<Waiting> waiting;
    {
        std::lock_guard lock(m_mutex);
        if (const std::shared_ptr<Waiting> queued = m_notStarted.value(id)) {
            queued->askers.append({QPointer<QObject>(receiver), std::move(done)});
            return;
        }
        waiting = std::make_shared<Waiting>();
        waiting->askers.append({QPointer<QObject>(receiver), std::move(done)});
        m_notStarted.insert(id, waiting);
    }
    auto job = [this, id, waiting]() mutable {
        std::function<void()> hook;
        {
            // From here on a new ask for this flow is read again: it may
            // come after a save this read does not see.
            std::lock_guard lock(m_mutex);
            m_notStarted.remove(id);
            hook = m_beforeRead;
        }
        if (hook)
            hook();
        Outcome outcome;
        if (auto stored = m_store->snapshot(id); !stored)
            outcome = std::unexpected(stored.error().errorDescription());
        else
            outcome = std::move(*stored);
        postToMainThread([waiting = std::move(waiting), outcome = std::move(outcome)]() mutable {
            for (auto& [guard, done] : waiting->askers) {
                if (guard && done)
                    done(outcome);
            }
        });
    };
    if (m_queue->start(std::move(job)))
        return;
    // Closed: only while the reader goes.
    std::lock_guard lock(m_mutex);
    m_notStarted.remove(id);
}

bool StoredFlowReader::waitForReads(std::chrono::steady_clock::time_point deadline)
{
    return m_queue->waitForIdle(deadline);
}

void StoredFlowReader::setBeforeReadForTesting(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeRead = std::move(hook);
}
