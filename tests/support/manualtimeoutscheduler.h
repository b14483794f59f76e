#pragma once

#include "platform/timeoutscheduling.h"

#include <QHash>

#include <algorithm>
#include <vector>

// A scheduler whose time moves only when a test calls advance(): pending
// timeouts whose deadline has come run in deadline order.
class ManualTimeoutScheduler final : public TimeoutScheduling {
public:
    void schedule(const QUuid& id, double seconds, std::function<void()> handler) override
    {
        m_pending.insert(id, Pending{m_now + seconds, m_sequence++, std::move(handler)});
    }
    void cancel(const QUuid& id) override { m_pending.remove(id); }
    void cancelAll() override { m_pending.clear(); }

    void advance(double seconds)
    {
        const double target = m_now + seconds;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->deadline <= target + 1e-9
                    && (next == m_pending.end() || std::tie(it->deadline, it->sequence) < std::tie(next->deadline, next->sequence)))
                    next = it;
            }
            if (next == m_pending.end())
                break;
            m_now = std::max(m_now, next->deadline);
            auto handler = std::move(next->handler);
            m_pending.erase(next);
            handler();
        }
        m_now = target;
    }

    double now() const { return m_now; }
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        double deadline;
        quint64 sequence;
        std::function<void()> handler;
    };
    QHash<QUuid, Pending> m_pending;
    double m_now = 0;
    quint64 m_sequence = 0;
};
