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
    };
    // Refused only while the writer goes.
    m_queue->start(std::move(job));
}

bool RunRecordWriter::waitForWrites(std::chrono::steady_clock::time_point deadline)
{
    return m_queue->waitForIdle(deadline);
}

int RunRecordWriter::pendingWrites()
{
    return m_queue->unfinishedJobs();
}

void RunRecordWriter::setBeforeWriteForTesting(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeWrite = std::move(hook);
}
