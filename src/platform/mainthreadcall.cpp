#include "platform/mainthreadcall.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace {

// The main thread's queue of work handed over by other threads. One posted
// event drains it; a post that finds the queue empty posts the next one.
struct MainThreadQueue {
    // Recursive: should Qt delete the drain event at once (the application
    // going away), its guard empties the queue on the posting thread, which
    // still holds the lock.
    std::recursive_mutex mutex;
    std::deque<std::function<void()>> work;

    static MainThreadQueue& shared()
    {
        // Never destroyed: workers may still post while the process ends.
        static MainThreadQueue* queue = new MainThreadQueue;
        return *queue;
    }

    void drain()
    {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(mutex);
            batch.swap(work);
        }
        for (std::function<void()>& item : batch)
            item();
    }
};

// Held by the posted drain: when the event is destroyed unrun (the
// application is going away), the queued work is destroyed with it, which
// releases whoever waits on it.
struct DrainGuard {
    bool drained = false;
    ~DrainGuard()
    {
        std::deque<std::function<void()>> dropped;
        MainThreadQueue& queue = MainThreadQueue::shared();
        std::lock_guard lock(queue.mutex);
        if (drained)
            return;
        dropped.swap(queue.work);
    }
};

struct Call {
    enum class State { waiting, running, finished, abandoned };
    std::mutex mutex;
    std::condition_variable_any changed;
    State state = State::waiting;
};

// Held by the posted function: when the event is dropped unrun (the
// application is going away), its end releases the waiting caller.
struct DropGuard {
    explicit DropGuard(std::shared_ptr<Call> c) : call(std::move(c)) { }
    ~DropGuard()
    {
        std::lock_guard lock(call->mutex);
        if (call->state == Call::State::waiting) {
            call->state = Call::State::abandoned;
            call->changed.notify_all();
        }
    }
    std::shared_ptr<Call> call;
};

} // namespace

bool runOnMainThread(const std::function<void()>& work, std::stop_token stop)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    if (QThread::currentThread() == application->thread()) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>();
    // `work` lives on the caller's stack: the posted function only touches it
    // while the caller still waits, which the state guarantees.
    const std::function<void()>* body = &work;
    auto guard = std::make_shared<DropGuard>(call);
    postToMainThread([guard = std::move(guard), call, body] {
        {
            std::lock_guard lock(call->mutex);
            if (call->state == Call::State::abandoned)
                return;
            call->state = Call::State::running;
        }
        (*body)();
        std::lock_guard lock(call->mutex);
        call->state = Call::State::finished;
        call->changed.notify_all();
    });

    std::unique_lock lock(call->mutex);
    call->changed.wait(lock, stop, [&] {
        return call->state == Call::State::finished || call->state == Call::State::abandoned;
    });
    if (call->state == Call::State::abandoned)
        return false;
    if (call->state == Call::State::waiting) {
        call->state = Call::State::abandoned;
        return false;
    }
    // Started before the stop came: the call may not outlive its caller.
    call->changed.wait(lock, [&] { return call->state == Call::State::finished; });
    return true;
}

void postToMainThread(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    MainThreadQueue& queue = MainThreadQueue::shared();
    // The drain event, and the guard it carries, are made under the queue's
    // lock and read under it on the main thread: Qt hands posted events over
    // under a lock of its own that ThreadSanitizer cannot see, ours it can.
    std::lock_guard lock(queue.mutex);
    queue.work.push_back(std::move(work));
    if (queue.work.size() != 1)
        return;
    QMetaObject::invokeMethod(application, [guard = std::make_shared<DrainGuard>()] {
        {
            std::lock_guard drainLock(MainThreadQueue::shared().mutex);
            guard->drained = true;
        }
        MainThreadQueue::shared().drain();
    }, Qt::QueuedConnection);
}
