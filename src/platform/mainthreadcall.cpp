#include "platform/mainthreadcall.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcMainThreadCall, "com.ferrowisps.app.mainthreadcall")

// The main thread's queue of work handed over by other threads. The queue
// opens with the application object (on the main thread, before any event
// loop runs) and closes as it goes. A worker only pushes under the lock and,
// when the main thread is not woken yet, writes the event descriptor; a
// notifier on the main thread reads it and runs the work. No Qt object or Qt
// lock is touched on the worker's side, so ThreadSanitizer sees the whole
// hand-over (our lock), and Qt's own queue of posted events is not involved.
class MainThreadQueue {
public:
    static MainThreadQueue& shared()
    {
        // Never destroyed: workers may still post while the process ends.
        static MainThreadQueue* queue = new MainThreadQueue;
        return *queue;
    }

    // On the main thread, while the application object is made.
    void open()
    {
        std::lock_guard lock(m_mutex);
        if (m_descriptor < 0) {
            m_descriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
            if (m_descriptor < 0)
                qCCritical(lcMainThreadCall) << "No event descriptor for the main thread's queue:" << strerror(errno);
        }
        if (m_descriptor >= 0) {
            m_notifier = new QSocketNotifier(m_descriptor, QSocketNotifier::Read);
            QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] { drain(); });
        }
        m_application = QCoreApplication::instance();
        m_mainThread = QThread::currentThread();
        m_open = true;
        // Anything posted since the last drain is run by the new loop.
        if (!m_work.empty())
            wakeLocked();
    }

    // On the main thread, while the application object goes (its event
    // dispatcher still exists). Work still queued is destroyed unrun here,
    // which releases whoever waits on it; later posts are destroyed on their
    // own thread.
    void close()
    {
        std::deque<std::function<void()>> dropped;
        QSocketNotifier* notifier = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_open = false;
            m_application = nullptr;
            m_mainThread = nullptr;
            m_woken = false;
            dropped.swap(m_work);
            notifier = std::exchange(m_notifier, nullptr);
            consumeWakeLocked();
        }
        delete notifier;
    }

    // False when the queue is closed; `work` is then left to the caller.
    bool push(std::function<void()>& work)
    {
        std::lock_guard lock(m_mutex);
        if (!m_open)
            return false;
        m_work.push_back(std::move(work));
        if (!m_woken)
            wakeLocked();
        return true;
    }

    // The main thread while the queue is open, else null.
    QThread* mainThread()
    {
        std::lock_guard lock(m_mutex);
        return m_mainThread;
    }

    std::uint64_t wakes()
    {
        std::lock_guard lock(m_mutex);
        return m_wakes;
    }

private:
    void wakeLocked()
    {
        m_woken = true;
        ++m_wakes;
        if (m_descriptor >= 0) {
            const std::uint64_t one = 1;
            // The counter cannot overflow: the main thread reads it to zero
            // before it clears `m_woken`, and only one write happens between.
            [[maybe_unused]] const ssize_t written = ::write(m_descriptor, &one, sizeof one);
            return;
        }
        // Without a descriptor (the process is out of them) a posted event
        // wakes the main thread, so nothing queued is stranded.
        QMetaObject::invokeMethod(m_application, [this] { drain(); }, Qt::QueuedConnection);
    }

    void consumeWakeLocked()
    {
        if (m_descriptor < 0)
            return;
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_descriptor, &count, sizeof count);
    }

    // On the main thread. Runs what was queued when the wake came, one item
    // at a time in order, each taken from the front under the lock: should an
    // item run an event loop of its own (a dialog), the nested drain goes on
    // with the items behind it, never ahead of them. Work queued while this
    // runs wakes the main thread again, so a worker that posts without pause
    // never holds the event loop here.
    void drain()
    {
        std::size_t pending = 0;
        {
            std::lock_guard lock(m_mutex);
            consumeWakeLocked();
            m_woken = false;
            pending = m_work.size();
        }
        for (; pending > 0; --pending) {
            std::function<void()> item;
            {
                std::lock_guard lock(m_mutex);
                if (m_work.empty())
                    return;
                item = std::move(m_work.front());
                m_work.pop_front();
            }
            item();
        }
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
    int m_descriptor = -1;
    QSocketNotifier* m_notifier = nullptr;
    QCoreApplication* m_application = nullptr;
    QThread* m_mainThread = nullptr;
    bool m_open = false;
    bool m_woken = false;
    std::uint64_t m_wakes = 0;
};

void closeMainThreadQueue()
{
    MainThreadQueue::shared().close();
}

// Runs inside every QCoreApplication constructor, on the main thread, once
// the event dispatcher exists.
void openMainThreadQueue()
{
    MainThreadQueue::shared().open();
    // Post routines run once, at the start of the application's destructor.
    qAddPostRoutine(closeMainThreadQueue);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(openMainThreadQueue)

namespace {

struct Call {
    enum class State { waiting, running, finished, abandoned };
    std::mutex mutex;
    std::condition_variable_any changed;
    State state = State::waiting;
};

// Held by the queued function: when it is destroyed unrun (the application
// going away), its end releases the waiting caller.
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
    QThread* mainThread = MainThreadQueue::shared().mainThread();
    if (!mainThread)
        return false;
    if (QThread::currentThread() == mainThread) {
        work();
        return true;
    }
    auto call = std::make_shared<Call>();
    // `work` lives on the caller's stack: the queued function only touches it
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
    // A refused item is destroyed here, outside the queue's lock, so whatever
    // its captures release may post again.
    if (!MainThreadQueue::shared().push(work))
        work = nullptr;
}

std::uint64_t mainThreadWakeCount()
{
    return MainThreadQueue::shared().wakes();
}
