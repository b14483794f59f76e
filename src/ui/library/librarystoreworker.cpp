#include "ui/library/librarystoreworker.h"

LibraryStoreWorker::LibraryStoreWorker(BackgroundQueue& writes, QObject* parent) : QObject(parent), m_queue(writes)
{
}

LibraryStoreWorker::~LibraryStoreWorker()
{
    // The writer is shared and stays open: its jobs of ours hand their
    // results back through this object, so they end before it goes.
    if (m_pending > 0)
        m_queue.waitForIdle();
}

void LibraryStoreWorker::run(std::function<void()> job)
{
    run<bool>(
        [job = std::move(job)] {
            job();
            return true;
        },
        {});
}

void LibraryStoreWorker::keep(std::function<void()> done)
{
    std::lock_guard lock(m_mutex);
    m_results.push_back(std::move(done));
}

void LibraryStoreWorker::deliver()
{
    for (;;) {
        std::function<void()> done;
        {
            std::lock_guard lock(m_mutex);
            if (m_results.empty())
                return;
            done = std::move(m_results.front());
            m_results.pop_front();
        }
        --m_pending;
        done();
    }
}

void LibraryStoreWorker::waitForIdle()
{
    while (m_pending > 0) {
        m_queue.waitForIdle();
        deliver();
    }
}
