#pragma once

#include "platform/backgroundqueue.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

// The library's store work, off the main thread on the flow store's one
// ordered writer (the root's, which the inspector's flow flags and the
// settings' exposure switches write through too), so the windows never wait
// for the database and the writes of one flow land in the order they were
// made, whichever screen made them. Jobs take values (snapshots taken on the
// main thread);
// each result comes back to `done` on the main thread, in the order the jobs
// ran, unless the worker is gone by then. The results wait in a list of the
// worker's own (the main-thread queue only carries the call to hand them
// out), so waitForIdle() can hand out this worker's results without running
// anybody else's work.
class LibraryStoreWorker final : public QObject {
public:
    explicit LibraryStoreWorker(BackgroundQueue& writes, QObject* parent = nullptr);
    // Waits for the job in progress and those queued; results not yet handed
    // back are dropped.
    ~LibraryStoreWorker() override;

    template <typename Result>
    void run(std::function<Result()> job, std::function<void(Result)> done)
    {
        ++m_pending;
        // The worker is alive while the job runs (its destructor waits for
        // it); the queue hands the call to deliver() back to the main thread
        // and drops it when the worker has gone by then.
        const bool started = m_queue.run(
            this,
            [this, job = std::move(job), done = std::move(done)]() mutable {
                auto result = std::make_shared<Result>(job());
                keep([result, done = std::move(done)] {
                    if (done)
                        done(std::move(*result));
                });
            },
            [this] { deliver(); });
        // The writer closes when the application quits: nothing starts then.
        if (!started)
            --m_pending;
    }
    void run(std::function<void()> job);

    int pendingCount() const { return m_pending; }
    // Blocks until every job has ended and its `done` has run, including jobs
    // queued by those `done`s. On the main thread: shutdown, a delete that
    // must follow the writes before it, and tests.
    void waitForIdle();

private:
    // On the queue's thread: keeps `done` for deliver().
    void keep(std::function<void()> done);
    // On the main thread: runs the results handed back so far, in order.
    void deliver();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_results;
    int m_pending = 0;
    BackgroundQueue& m_queue;
};
