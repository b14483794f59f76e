#pragma once

#include "model/workflowsnapshot.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class BackgroundQueue;
class DatabaseManager;
class QObject;
class WorkflowStore;

// Reads stored flows for the runs triggers start, on a thread and a
// database connection of its own: a fired trigger runs the flow as last
// stored (edits saved since it was armed take effect), and the main thread
// never waits for the disk, nor for the lock the saves hold while they
// write, to learn what that is. The log is write-ahead, so a read never
// waits for a writer.
//
// Reads go one after another in the order asked, and their answers come
// back through the main-thread queue in that order: the runs of one flow
// start in the order their triggers fired. Asked for a flow whose read has
// not started yet, it reads it once for all who asked (a burst's runs).
//
// Made, used and destroyed on the main thread.
class StoredFlowReader {
public:
    explicit StoredFlowReader(const WorkflowStore& flows);
    ~StoredFlowReader();
    StoredFlowReader(const StoredFlowReader&) = delete;
    StoredFlowReader& operator=(const StoredFlowReader&) = delete;

    // The stored flow, none when it is not stored, or why it could not be read.
    using Outcome = std::expected<std::optional<WorkflowSnapshot>, QString>;
    using Done = std::function<void(const Outcome& stored)>;

    // `done` runs on the main thread with the flow as stored when its read
    // ran, unless `receiver` has gone by then.
    void read(const QUuid& id, QObject* receiver, Done done);

    // Blocks until every read asked so far has ended and its answer is
    // queued to the main thread, or until `deadline`: true when none is
    // left. For a quit, so the events fired before it still reach their runs.
    bool waitForReads(std::chrono::steady_clock::time_point deadline);

    // Tests: called on the reader's thread before each read, which waits
    // until it returns.
    void setBeforeReadForTesting(std::function<void()> hook);

private:
    struct Waiting;
    std::unique_ptr<DatabaseManager> m_database;
    std::unique_ptr<WorkflowStore> m_store;
    std::mutex m_mutex;  // guards the reads not started and the hook
    // Reads asked and not started, by flow: who waits for each.
    QHash<QUuid, std::shared_ptr<Waiting>> m_notStarted;
    std::function<void()> m_beforeRead;
    // Last, so it goes first: its thread uses everything above.
    std::unique_ptr<BackgroundQueue> m_queue;
};
