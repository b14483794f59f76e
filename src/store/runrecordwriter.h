#pragma once

#include "engine/executionrun.h"

#include <QList>
#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>

class BackgroundQueue;
class DatabaseManager;
class ExecutionStore;
class QObject;

// Stores the runs of events a trigger has accepted (a webhook's request,
// before it is answered) as running, on a thread and a database connection
// of its own: the main thread never waits for the disk through it, nor for
// the lock that the other saves of runs hold while they write. Writes go one
// after another in the order given; the runs of one call are stored in one
// transaction, all of them or none. Each outcome comes back through the
// main-thread queue.
//
// Its connection opens the file of the store it is made from, and large
// values go to that store's blob folders. The log is write-ahead, so readers
// on the other connection never wait for this one; two writers take turns
// through SQLite's busy wait.
//
// Made, used and destroyed on the main thread; the destructor waits for the
// writes already given (at quit, no longer than the quit's deadline).
class RunRecordWriter {
public:
    explicit RunRecordWriter(const ExecutionStore& runs);
    ~RunRecordWriter();
    RunRecordWriter(const RunRecordWriter&) = delete;
    RunRecordWriter& operator=(const RunRecordWriter&) = delete;

    // Why the runs were not stored, or nothing.
    using Outcome = std::expected<void, QString>;
    using Done = std::function<void(const Outcome& stored)>;

    // Queues `runs` to be stored together; `done` then runs on the main
    // thread with the outcome, unless `receiver` has gone by then.
    void record(QList<ExecutionRun> runs, QObject* receiver, Done done);

    // Blocks until every write given so far has ended and its outcome is
    // queued to the main thread, or until `deadline`: true when none is
    // left. For a quit, so the events accepted before it still reach their
    // runs.
    bool waitForWrites(std::chrono::steady_clock::time_point deadline);

    // Writes given and not yet ended.
    int pendingWrites();

    // Tests: called on the writer's thread before each write, which waits
    // until it returns.
    void setBeforeWriteForTesting(std::function<void()> hook);

private:
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<ExecutionStore> m_store;
    std::mutex m_mutex;  // guards the hook
    std::function<void()> m_beforeWrite;
    // Last, so it goes first: its thread uses everything above.
    std::unique_ptr<BackgroundQueue> m_queue;
};
