#pragma once

#include <QThreadPool>

#include <functional>
#include <utility>

// The threads that run node tasks. A node task that blocks until other node
// tasks are done (a loop body, a sub-flow's children, a breakpoint, a child
// run) wraps its wait in WorkerPool::blocking(): the slot it holds goes back
// to the pool for the length of the wait, so even a pool of one thread never
// starves.
class WorkerPool {
public:
    // The pool of the application's runs.
    static QThreadPool& shared();

    // Runs `task` on a thread of `pool`; while it runs, blocking() knows the
    // thread belongs to that pool.
    static void start(QThreadPool& pool, std::function<void()> task);

    // The pool whose task runs on the calling thread, if any.
    static QThreadPool* currentPool();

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
        QThreadPool* m_pool;
    };
};
