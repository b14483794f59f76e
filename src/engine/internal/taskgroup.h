#pragma once

#include "engine/workerpool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// A group of tasks on the worker pool whose results are taken one at a time,
// in the order the tasks finish. The thread that waits for a result gives its
// pool slot back while it waits, so nested groups never starve the pool.
//
// Tasks wait in the group's own queue and are run by helpers on the pool,
// each taking one task after another until none is left. A helper that takes
// a task while more wait asks the pool for one further helper, so a batch of
// quick tasks is done by the few threads that are awake (no thread is woken
// per task), while a batch of long tasks still spreads over the pool a thread
// at a time.
template <typename Result>
class TaskGroup {
public:
    explicit TaskGroup(WorkerPool& pool) : m_pool(pool), m_state(std::make_shared<State>()) { }
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() { drain(); }

    void add(std::function<Result()> task)
    {
        std::vector<std::function<Result()>> one;
        one.push_back(std::move(task));
        add(std::move(one));
    }

    // Adds several tasks with one hand-over to the pool.
    void add(std::vector<std::function<Result()>> tasks)
    {
        if (tasks.empty())
            return;
        m_outstanding += int(tasks.size());
        bool wantHelper = false;
        {
            std::lock_guard lock(m_state->mutex);
            for (auto& task : tasks)
                m_state->pending.push_back(std::move(task));
            if (m_state->queuedHelpers == 0) {
                ++m_state->queuedHelpers;
                wantHelper = true;
            }
        }
        if (wantHelper)
            m_pool.start(helper(m_state, &m_pool));
    }

    int outstanding() const { return m_outstanding; }

    // The next finished result; false when no task is left.
    bool next(Result& out)
    {
        if (m_outstanding == 0)
            return false;
        // A quick task running on another thread is often done within
        // microseconds: look for its result a little while before sleeping.
        if (m_state->doneCount.load(std::memory_order_acquire) == 0
            && m_state->running.load(std::memory_order_relaxed) > 0) {
            const auto until = std::chrono::steady_clock::now() + kSpin;
            int spin = 0;
            while (m_state->doneCount.load(std::memory_order_acquire) == 0
                   && (++spin % 32 != 0 || std::chrono::steady_clock::now() < until))
                pause();
        }
        {
            std::lock_guard lock(m_state->mutex);
            if (!m_state->done.empty()) {
                take(out);
                return true;
            }
        }
        WorkerPool::blocking([&] {
            std::unique_lock lock(m_state->mutex);
            ++m_state->waiting;
            m_state->finished.wait(lock, [&] { return !m_state->done.empty(); });
            --m_state->waiting;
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
    static constexpr std::chrono::microseconds kSpin { 20 };

    // Shared with the helpers, which may start after the group is gone (its
    // tasks were all taken by others): they then find nothing to do.
    struct State {
        std::mutex mutex;
        std::condition_variable finished;
        std::deque<std::function<Result()>> pending;
        std::deque<Result> done;
        std::atomic<int> doneCount { 0 };
        std::atomic<int> running { 0 };
        int queuedHelpers = 0; // asked of the pool, not started yet
        int waiting = 0;
    };

    static void pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

    static std::function<void()> helper(std::shared_ptr<State> state, WorkerPool* pool)
    {
        return [state = std::move(state), pool] {
            std::unique_lock lock(state->mutex);
            --state->queuedHelpers;
            while (!state->pending.empty()) {
                std::function<Result()> task = std::move(state->pending.front());
                state->pending.pop_front();
                const bool wantHelper = !state->pending.empty() && state->queuedHelpers == 0;
                if (wantHelper)
                    ++state->queuedHelpers;
                state->running.fetch_add(1, std::memory_order_relaxed);
                lock.unlock();
                if (wantHelper)
                    pool->start(helper(state, pool));
                Result result = task();
                task = nullptr;
                lock.lock();
                state->done.push_back(std::move(result));
                state->running.fetch_sub(1, std::memory_order_relaxed);
                state->doneCount.fetch_add(1, std::memory_order_release);
                // Notify under the lock: the waiter may destroy the group as
                // soon as it has taken the last result.
                if (state->waiting > 0)
                    state->finished.notify_one();
            }
        };
    }

    void take(Result& out)
    {
        out = std::move(m_state->done.front());
        m_state->done.pop_front();
        m_state->doneCount.fetch_sub(1, std::memory_order_relaxed);
        --m_outstanding;
    }

    WorkerPool& m_pool;
    std::shared_ptr<State> m_state;
    int m_outstanding = 0; // touched only by the thread that owns the group
};
