#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <memory>

// The library's store work, one job at a time on a thread of its own, so the
// windows never wait for the database and the writes of one flow land in the
// order they were made. Jobs take values (snapshots taken on the main thread);
// each result comes back to `done` on the thread that made the worker,
// through its event loop, unless the worker is gone by then.
class LibraryStoreWorker final : public QObject {
public:
    explicit LibraryStoreWorker(QObject* parent = nullptr);
    // Waits for the job in progress and those queued; results not yet handed
    // back are dropped.
    ~LibraryStoreWorker() override;

    template <typename Result>
    void run(std::function<Result()> job, std::function<void(Result)> done)
    {
        ++m_pending;
        m_pool.start([this, job = std::move(job), done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(job());
            QMetaObject::invokeMethod(
                this,
                [this, result, done = std::move(done)] {
                    --m_pending;
                    if (done)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
    }
    void run(std::function<void()> job);

    int pendingCount() const { return m_pending; }
    // Blocks until every job has ended and its `done` has run, including jobs
    // queued by those `done`s. On the worker's own thread: shutdown and tests.
    void waitForIdle();

private:
    QThreadPool m_pool;
    int m_pending = 0;
};
