#pragma once

#include "engine/workerpool.h"


#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

// A group of tasks on the worker pool whose results are taken one at a time,
// in the order the tasks finish. The thread that waits for a result gives its
// pool slot back while it waits, so nested groups never starve the pool.
template <typename Result>
class TaskGroup {
public:
    explicit TaskGroup(WorkerPool& pool) : m_pool(pool) { }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() { drain(); }

    void add(std::function<Result()> task)
    {
        ++m_outstanding;
        m_pool.start(wrap(std::move(task)));
    }

    // Adds several tasks with one hand-over to the pool.
    void add(std::vector<std::function<Result()>> tasks)
    {
        std::vector<std::function<void()>> wrapped;
        wrapped.reserve(tasks.size());
        for (auto& task : tasks)
            wrapped.push_back(wrap(std::move(task)));
        m_outstanding += int(wrapped.size());
        m_pool.start(std::move(wrapped));
    }

    int outstanding() const { return m_outstanding; }

    // The next finished result; false when no task is left.
    bool next(Result& out)
    {
        if (m_outstanding == 0)
            return false;
        {
            std::lock_guard lock(m_mutex);
            if (!m_done.empty()) {
                take(out);
                return true;
            }
        }
        WorkerPool::blocking([&] {
            std::unique_lock lock(m_mutex);
            m_finished.wait(lock, [&] { return !m_done.empty(); });
            take(out);
        });
        return true;
    }

    // Waits for every task still running and drops their results.
    void drain()
    {
        Result dropped;
        while (next(dropped)) { }
    }

private:
    std::function<void()> wrap(std::function<Result()> task)
    {
        return [this, task = std::move(task)]() mutable {
            Result result = task();
            // Notify under the lock: the waiter may destroy the group as soon
            // as it has taken the last result.
            std::lock_guard lock(m_mutex);
            m_done.push_back(std::move(result));
            m_finished.notify_one();
        };
    }

    void take(Result& out)
    {
        out = std::move(m_done.front());
        m_done.pop_front();
        --m_outstanding;
    }

    WorkerPool& m_pool;
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::deque<Result> m_done;
    int m_outstanding = 0; // touched only by the thread that owns the group
};
