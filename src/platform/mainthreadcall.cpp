#include "platform/mainthreadcall.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

// The main thread's queue of work handed over by other threads. The queue
// opens with the application object (on the main thread, before any event
// loop runs) and closes as it goes. A worker pushes under the lock and, when
// the main thread is not woken yet, posts a wake event, also under the lock,
// to a receiver on the main thread that runs the work. The work itself never
// crosses in Qt's queue of posted events, whose hand-overs ThreadSanitizer
// cannot see: only the bare wake does, and the work is taken under our lock.
//
// The wake is a posted event of normal priority rather than a descriptor the
// event loop watches: posted events are delivered before the loop looks at
// descriptors, and the repaints a change schedules are posted at low
// priority. A wake posted after them still comes first, so a step handed back
// by a worker (a run's end, a server's reply) runs before the window redraws
// what the step before it changed, not after.
class MainThreadQueue;

// How long one wake runs queued work before the event loop gets a turn: half
// a frame at 60 Hz, leaving the rest for input and drawing.
constexpr std::chrono::milliseconds kMainThreadSlice{8};

class WakeReceiver final : public QObject {
public:
    explicit WakeReceiver(MainThreadQueue& queue) : m_queue(queue) { }
    static QEvent::Type wakeType()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }

protected:
    bool event(QEvent* event) override;

private:
    MainThreadQueue& m_queue;
};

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
        m_receiver = new WakeReceiver(*this);
        m_mainThread = QThread::currentThread();
        m_open = true;
        // Anything posted since the last drain is run by the new loop.
        if (!m_work.empty())
            wakeLocked();
    }

    // On the main thread, while the application object goes. Work still
    // queued is destroyed unrun here, which releases whoever waits on it;
    // later posts are destroyed on their own thread. The receiver takes its
    // pending wake with it.
    void close()
    {
        std::deque<std::function<void()>> dropped;
        WakeReceiver* receiver = nullptr;
        {
            std::lock_guard lock(m_mutex);
            m_open = false;
            m_mainThread = nullptr;
            m_woken = false;
            dropped.swap(m_work);
            receiver = std::exchange(m_receiver, nullptr);
        }
        delete receiver;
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

    // On the main thread. Runs what was queued when the wake came, one item
    // at a time in order, each taken from the front under the lock: should an
    // item run an event loop of its own (a dialog), the nested drain goes on
    // with the items behind it, never ahead of them. Work queued while this
    // runs posts a new wake, which Qt delivers only in its next pass over
    // posted events, after those already waiting (a repaint included), so a
    // worker that posts without pause never holds the event loop here.
    // Nor does a long queue (the steps of a thousand runs at once): once
    // `budget` has passed, the rest waits for a wake of its own, and input
    // and drawing get their turn in between. At least one item runs.
    // How many items ran.
    std::size_t drain(std::chrono::nanoseconds budget = std::chrono::nanoseconds::max())
    {
        std::size_t pending = 0;
        {
            std::lock_guard lock(m_mutex);
            m_woken = false;
            pending = m_work.size();
        }
        const auto started = std::chrono::steady_clock::now();
        std::size_t ran = 0;
        for (; pending > 0; --pending) {
            std::function<void()> item;
            {
                std::lock_guard lock(m_mutex);
                if (m_work.empty())
                    return ran;
                item = std::move(m_work.front());
                m_work.pop_front();
            }
            item();
            ++ran;
            if (pending > 1 && std::chrono::steady_clock::now() - started >= budget) {
                std::lock_guard lock(m_mutex);
                if (!m_woken && !m_work.empty() && m_open)
                    wakeLocked();
                return ran;
            }
        }
        return ran;
    }

private:
    void wakeLocked()
    {
        m_woken = true;
        ++m_wakes;
        // The event carries nothing: the work is taken under our lock.
        QCoreApplication::postEvent(m_receiver, new QEvent(WakeReceiver::wakeType()), Qt::NormalEventPriority);
    }

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
    WakeReceiver* m_receiver = nullptr;
    QThread* m_mainThread = nullptr;
    bool m_open = false;
    bool m_woken = false;
    std::uint64_t m_wakes = 0;
};

// Only wakes ever reach the receiver (it has no parent, children, timers or
// connections, and stays on its thread), and it does not look at them: a
// wake was made on the posting thread and handed over inside Qt, where
// ThreadSanitizer cannot see it. The work is taken under the queue's lock.
bool WakeReceiver::event(QEvent*)
{
    m_queue.drain(kMainThreadSlice);
    return true;
}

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

void runQueuedMainThreadWork(int rounds)
{
    MainThreadQueue& queue = MainThreadQueue::shared();
    const QThread* mainThread = queue.mainThread();
    if (!mainThread)
        return;  // the application has gone, and what was queued with it
    Q_ASSERT(mainThread == QThread::currentThread());
    for (int round = 0; round < rounds; ++round) {
        if (queue.drain() == 0)
            return;
    }
}

std::uint64_t mainThreadWakeCount()
{
    return MainThreadQueue::shared().wakes();
}
