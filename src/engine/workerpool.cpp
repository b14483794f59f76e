#include "engine/workerpool.h"

#include "platform/quitdeadline.h"

#include <algorithm>

namespace {
thread_local WorkerPool* t_pool = nullptr;
}

WorkerPool::WorkerPool(int maxThreadCount) : m_maxThreads(std::max(1, maxThreadCount)) { }

WorkerPool::~WorkerPool()
{
    waitForDone();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

WorkerPool& WorkerPool::shared()
{
    // Executors mostly wait on processes, files and the network. Never
    // destroyed: runs may still be going when the process exits.
    static WorkerPool* pool = new WorkerPool(int(std::max(8u, std::thread::hardware_concurrency() * 2)));
    return *pool;
}

void WorkerPool::setMaxThreadCount(int count)
{
    std::lock_guard lock(m_mutex);
    m_maxThreads = std::max(1, count);
    wakeOrSpawnLocked();
}

int WorkerPool::maxThreadCount() const
{
    std::lock_guard lock(m_mutex);
    return m_maxThreads;
}

void WorkerPool::start(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
    wakeOrSpawnLocked();
}

void WorkerPool::start(std::vector<std::function<void()>> tasks)
{
    std::lock_guard lock(m_mutex);
    for (auto& task : tasks)
        m_queue.push_back(std::move(task));
    // Wake as many idle workers as there are tasks and free slots at once,
    // rather than one after another.
    const int wanted = std::min<int>(int(tasks.size()), m_maxThreads - m_active);
    for (int i = 0; i < std::min(wanted, m_idle); ++i)
        m_work.notify_one();
    if (wanted > m_idle)
        wakeOrSpawnLocked();
}

// Called with the lock held whenever work or a slot appears.
void WorkerPool::wakeOrSpawnLocked()
{
    if (m_queue.empty() || m_active >= m_maxThreads)
        return;
    if (m_idle > 0)
        m_work.notify_one();
    else
        m_threads.emplace_back([this] { workerLoop(); });
}

void WorkerPool::workerLoop()
{
    t_pool = this;
    std::unique_lock lock(m_mutex);
    while (true) {
        ++m_idle;
        m_work.wait(lock, [&] { return m_stopping || (!m_queue.empty() && m_active < m_maxThreads); });
        --m_idle;
        if (m_queue.empty() || m_active >= m_maxThreads) {
            if (m_stopping)
                return;
            continue;
        }
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_active;
        ++m_running;
        wakeOrSpawnLocked(); // more work and a free slot: another thread may start too
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
        --m_active;
        --m_running;
        // The slot just freed is this thread's own: it takes the next task
        // itself when it loops, so nobody else needs waking.
        if (m_running == 0 && m_queue.empty())
            m_done.notify_all();
    }
}

void WorkerPool::waitForDone()
{
    std::unique_lock lock(m_mutex);
    QuitDeadline::waitOrEndAtQuit(m_done, lock, [&] { return m_running == 0 && m_queue.empty(); }, "a worker task");
}

void WorkerPool::releaseSlot()
{
    std::lock_guard lock(m_mutex);
    --m_active;
    wakeOrSpawnLocked();
}

void WorkerPool::reserveSlot()
{
    // Taken back at once, even above the limit: the waiting task must go on.
    std::lock_guard lock(m_mutex);
    ++m_active;
}

WorkerPool* WorkerPool::currentPool()
{
    return t_pool;
}

// Clearing t_pool during the wait keeps a nested blocking() from giving the
// same slot back twice.
WorkerPool::SlotRelease::SlotRelease() : m_pool(t_pool)
{
    if (m_pool) {
        t_pool = nullptr;
        m_pool->releaseSlot();
    }
}

WorkerPool::SlotRelease::~SlotRelease()
{
    if (m_pool) {
        m_pool->reserveSlot();
        t_pool = m_pool;
    }
}
