#include "engine/workerpool.h"

#include <QThread>

#include <algorithm>

namespace {
thread_local QThreadPool* t_pool = nullptr;
}

QThreadPool& WorkerPool::shared()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("ferrowisps-runs"));
        // Executors mostly wait on processes, files and the network.
        made->setMaxThreadCount(std::max(8, QThread::idealThreadCount() * 2));
        return made;
    }();
    return *pool;
}

void WorkerPool::start(QThreadPool& pool, std::function<void()> task)
{
    pool.start([&pool, task = std::move(task)] {
        QThreadPool* const previous = t_pool;
        t_pool = &pool;
        task();
        t_pool = previous;
    });
}

QThreadPool* WorkerPool::currentPool()
{
    return t_pool;
}

// Clearing t_pool during the wait keeps a nested blocking() from giving the
// same slot back twice.
WorkerPool::SlotRelease::SlotRelease() : m_pool(t_pool)
{
    if (m_pool) {
        t_pool = nullptr;
        m_pool->releaseThread();
    }
}

WorkerPool::SlotRelease::~SlotRelease()
{
    if (m_pool) {
        m_pool->reserveThread();
        t_pool = m_pool;
    }
}
