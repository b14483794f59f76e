#include "store/runrecordwriter.h"

#include "platform/backgroundqueue.h"
#include "platform/mainthreadcall.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"

#include <QObject>
#include <QPointer>

RunRecordWriter::RunRecordWriter(const ExecutionStore& runs)
    : m_database(std::make_unique<DatabaseManager>(runs.databasePath())),
      m_store(std::make_unique<ExecutionStore>(*m_database, runs.blobRoot(), runs.childSpillRoot())),
      m_queue(std::make_unique<BackgroundQueue>(QStringLiteral("run-records"), 1))
{
}

RunRecordWriter::~RunRecordWriter()
{
    m_queue->close();
}

void RunRecordWriter::record(QList<ExecutionRun> runs, QObject* receiver, Done done)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_pending;
    }
    // The guard crosses to the main thread by moves only (see
    // BackgroundQueue::run).
    auto job = [this, runs = std::move(runs), guard = QPointer<QObject>(receiver), done = std::move(done)]() mutable {
        std::function<void()> hook;
        {
            std::lock_guard lock(m_mutex);
            hook = m_beforeWrite;
        }
        if (hook)
            hook();
        Outcome outcome;
        if (auto saved = m_store->save(runs); !saved)
            outcome = std::unexpected(saved.error().errorDescription());
        postToMainThread([guard = std::move(guard), done = std::move(done), outcome]() mutable {
            if (guard && done)
                done(outcome);
        });
        std::lock_guard lock(m_mutex);
        --m_pending;
        m_written.notify_all();
    };
    if (m_queue->start(std::move(job)))
        return;
    // Closed: only while the writer goes.
    std::lock_guard lock(m_mutex);
    --m_pending;
    m_written.notify_all();
}

bool RunRecordWriter::waitForWrites(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_written.wait_until(lock, deadline, [this] { return m_pending == 0; });
}

int RunRecordWriter::pendingWrites()
{
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void RunRecordWriter::setBeforeWriteForTesting(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeWrite = std::move(hook);
}
