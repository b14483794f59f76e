#include "platform/backgroundqueue.h"

#include "platform/quitdeadline.h"

#include <QLoggingCategory>

#include <pthread.h>

#include <exception>

namespace {

Q_LOGGING_CATEGORY(lcBackgroundQueue, "com.ferrowisps.app.backgroundqueue")

}  // namespace

BackgroundQueue::BackgroundQueue(QString name, int threads) : m_name(std::move(name)), m_maxThreads(qMax(1, threads))
{
}

BackgroundQueue::~BackgroundQueue()
{
    close();
}

bool BackgroundQueue::start(std::function<void()> job)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_jobs.push_back(std::move(job));
    // A thread more only when every thread there is already has a job.
    if (m_waitingThreads < int(m_jobs.size()) && int(m_threads.size()) < m_maxThreads)
        m_threads.emplace_back([this] { work(); });
    else
        m_wake.notify_one();
    return true;
}

void BackgroundQueue::work()
{
    const QByteArray threadName = m_name.left(15).toUtf8();
    pthread_setname_np(pthread_self(), threadName.constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_waitingThreads;
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_waitingThreads;
        if (m_jobs.empty())
            return;  // stopping, and nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_busy;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& error) {
            qCWarning(lcBackgroundQueue).noquote() << m_name << "job failed:" << error.what();
        } catch (...) {
            qCWarning(lcBackgroundQueue).noquote() << m_name << "job failed";
        }
        // What the job held (its captures) goes before the queue counts it
        // done, so a waiter sees everything released.
        job = nullptr;
        lock.lock();
        --m_busy;
        if (m_busy == 0 && m_jobs.empty())
            m_idle.notify_all();
    }
}

void BackgroundQueue::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_busy == 0 && m_jobs.empty(); });
}

bool BackgroundQueue::waitForIdle(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_until(lock, deadline, [this] { return m_busy == 0 && m_jobs.empty(); });
}

int BackgroundQueue::unfinishedJobs() const
{
    std::lock_guard lock(m_mutex);
    return m_busy + int(m_jobs.size());
}

void BackgroundQueue::close()
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_mutex);
        m_closed = true;
        // At quit, only until the quit's deadline: a job stuck on a service
        // that does not answer never holds the process.
        QuitDeadline::waitOrEndAtQuit(m_idle, lock, [this] { return m_busy == 0 && m_jobs.empty(); },
                                      "a background job");
        m_stopping = true;
        m_wake.notify_all();
        threads.swap(m_threads);
    }
    for (std::thread& thread : threads)
        thread.join();
}

bool BackgroundQueue::isClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_closed;
}
