#pragma once

#include "platform/mainthreadcall.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

// Work the screens hand off the main thread, on threads this object owns.
// With one thread its jobs run one after another in the order they were
// given: the ordered writer of a service that writes, so an older write can
// never land after a newer one. With more they run side by side: the read
// pool the application's root owns. A job's result goes back through the
// main-thread queue (postToMainThread) and is dropped there when its
// receiver has gone.
//
// The threads are plain std::threads that hand jobs over under a lock of
// ours, which ThreadSanitizer sees through (it cannot see through the
// hand-overs of Qt's thread pool). They start as work arrives, up to the
// count given, and stay until the queue closes.
//
// Made, closed and destroyed on the main thread. close() refuses new jobs
// (the application is quitting: nothing new starts then) and waits for the
// jobs already given, so that none outlives what it reads; the destructor
// closes. A job never waits for the main thread.
class BackgroundQueue {
public:
    BackgroundQueue(QString name, int threads);
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    // Queues `job`. False once closed: the job is then destroyed unrun.
    bool start(std::function<void()> job);

    // Runs `work()` on this queue's thread, then `done(result)` on the main
    // thread unless `receiver` is gone by then. False once closed.
    template <typename Work, typename Done>
    bool run(QObject* receiver, Work work, Done done)
    {
        // The guard crosses to the main thread by moves only: copied or
        // dropped on the worker, its count would change there after the
        // hand-over, racing the receiver's deletion on the main thread.
        return start([guard = QPointer<QObject>(receiver), work = std::move(work), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
                work();
                postToMainThread([guard = std::move(guard), done = std::move(done)]() mutable {
                    if (guard)
                        done();
                });
            } else {
                auto result = work();
                postToMainThread([guard = std::move(guard), done = std::move(done), result = std::move(result)]() mutable {
                    if (guard)
                        done(std::move(result));
                });
            }
        });
    }

    // Blocks until every job given so far has ended, those they gave
    // included (tests, shutdown). Never from one of the queue's own jobs.
    void waitForIdle();
    // The same until `deadline`: true when every job had ended by then.
    bool waitForIdle(std::chrono::steady_clock::time_point deadline);
    // Jobs given and not ended yet (running or waiting for a thread).
    int unfinishedJobs() const;
    // Refuses new jobs from now on and waits for those already given.
    void close();
    bool isClosed() const;
    const QString& name() const { return m_name; }

private:
    void work();

    const QString m_name;
    const int m_maxThreads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    int m_waitingThreads = 0;
    int m_busy = 0;
    bool m_closed = false;
    bool m_stopping = false;
};
