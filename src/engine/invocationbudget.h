#pragma once

#include <memory>
#include <mutex>

// The number of child-flow runs that one top-level run may start, counted
// over every level of nesting. One budget is shared by reference by all runs
// below one top-level run; units are never given back.
class InvocationBudget {
public:
    static constexpr int defaultLimit = 64;

    explicit InvocationBudget(int limit = defaultLimit) : m_limit(limit) { }

    static std::shared_ptr<InvocationBudget> make(int limit = defaultLimit)
    {
        return std::make_shared<InvocationBudget>(limit);
    }

    int limit() const { return m_limit; }

    int used() const
    {
        std::lock_guard lock(m_mutex);
        return m_used;
    }

    // Takes one unit: true when a child run may start (and it is counted),
    // false when the budget is spent. Test and increment are one step, so
    // concurrent callers never overdraw it.
    [[nodiscard]] bool tryConsume()
    {
        std::lock_guard lock(m_mutex);
        if (m_used >= m_limit)
            return false;
        ++m_used;
        return true;
    }

private:
    const int m_limit;
    mutable std::mutex m_mutex;
    int m_used = 0;
};
