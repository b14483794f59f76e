#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// A stop request that every part of a run can see. Setting it is one-way;
// waiters (paced pauses, breakpoints, executors that block) subscribe a wake
// callback so a stop reaches them at once instead of at their next poll.
class Cancellation {
public:
    using Callback = std::function<void()>;

    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Sets the flag; every subscribed callback runs once, on this thread. A
    // second call changes nothing. Callbacks only wake their waiter: they must
    // not call back into this object nor take a lock that is held while
    // subscribing or unsubscribing.
    void cancel();

    // Runs `wake` when the flag is set (at once when it already is). The
    // returned handle unsubscribes when destroyed.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription();

    private:
        friend class Cancellation;
        Subscription(const Cancellation* owner, quint64 id) : m_owner(owner), m_id(id) { }
        void release();
        const Cancellation* m_owner = nullptr;
        quint64 m_id = 0;
    };
    [[nodiscard]] Subscription subscribe(Callback wake) const;

private:
    void unsubscribe(quint64 id) const;

    std::atomic<bool> m_cancelled { false };
    mutable std::mutex m_mutex;
    mutable quint64 m_nextID = 1;
    mutable std::vector<std::pair<quint64, Callback>> m_callbacks;
};
