#include "platform/mainthreadcall.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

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
    QMetaObject::invokeMethod(application, [guard = std::move(guard), call, body] {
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
    }, Qt::QueuedConnection);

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
