#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// The threads that run node tasks: at most maxThreadCount() tasks run at
// once. A node task that blocks until other node tasks are done (a loop
// body, a sub-flow's children, a breakpoint, a child run) wraps its wait in
// WorkerPool::blocking(): the slot it holds goes back to the pool for the
// length of the wait (another thread takes queued work meanwhile), so even
// a pool of one thread never starves.
//
// Every hand-over goes through this class's own mutex, so the order of
// events is visible to the thread sanitizer as well.
class WorkerPool {
public:
    explicit WorkerPool(int maxThreadCount = 4);
    // Waits for every queued and running task, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // The pool of the application's runs.
    static WorkerPool& shared();

    void setMaxThreadCount(int count);
    int maxThreadCount() const;

    void start(std::function<void()> task);
    // Queues several tasks at once, under one lock.
    void start(std::vector<std::function<void()>> tasks);
    // Blocks until no task is queued or running.
    void waitForDone();

    // The pool whose task runs on the calling thread, if any.
    static WorkerPool* currentPool();

    // Calls `wait` with the calling thread's pool slot given back; on a thread
    // that is not a pool task it simply calls `wait`.
    template <typename Wait>
    static decltype(auto) blocking(Wait&& wait)
    {
        SlotRelease release;
        return std::forward<Wait>(wait)();
    }

private:
    class SlotRelease {
    public:
        SlotRelease();
        ~SlotRelease();
        SlotRelease(const SlotRelease&) = delete;
        SlotRelease& operator=(const SlotRelease&) = delete;

    private:
        WorkerPool* m_pool;
    };

    void releaseSlot();
    void reserveSlot();
    void workerLoop();
    void wakeOrSpawnLocked();

    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_queue;
    std::vector<std::thread> m_threads;
    int m_maxThreads;
    int m_active = 0;   // slots held: tasks running and not waiting in blocking()
    int m_running = 0;  // tasks running, waiting ones included
    int m_idle = 0;     // threads waiting for work
    bool m_stopping = false;
};
