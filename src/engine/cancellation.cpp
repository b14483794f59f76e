#include "engine/cancellation.h"

void Cancellation::cancel()
{
    // Callbacks run under the lock: an unsubscribe that returns is then sure
    // its callback is not running, so a waiter may free what the callback
    // touches right after it unsubscribes.
    std::lock_guard lock(m_mutex);
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    for (auto& [id, callback] : m_callbacks)
        callback();
    m_callbacks.clear();
}

Cancellation::Subscription Cancellation::subscribe(Callback wake) const
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_cancelled.load(std::memory_order_acquire)) {
            const quint64 id = m_nextID++;
            m_callbacks.emplace_back(id, std::move(wake));
            return Subscription(this, id);
        }
    }
    wake();
    return {};
}

void Cancellation::unsubscribe(quint64 id) const
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it) {
        if (it->first == id) {
            m_callbacks.erase(it);
            return;
        }
    }
}

Cancellation::Subscription::Subscription(Subscription&& other) noexcept
    : m_owner(other.m_owner), m_id(other.m_id)
{
    other.m_owner = nullptr;
}

Cancellation::Subscription& Cancellation::Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        release();
        m_owner = other.m_owner;
        m_id = other.m_id;
        other.m_owner = nullptr;
    }
    return *this;
}

Cancellation::Subscription::~Subscription() { release(); }

void Cancellation::Subscription::release()
{
    if (m_owner)
        m_owner->unsubscribe(m_id);
    m_owner = nullptr;
}
