#pragma once

#include "platform/timeoutscheduling.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

// A scheduler whose time moves only when a test calls advance(): pending
// timeouts whose deadline has come run in deadline order, on the thread that
// advances. Timeouts may be scheduled and cancelled from any thread (a server
// on a thread of its own keeps its deadlines here too).
class ManualTimeoutScheduler final : public TimeoutScheduling {
public:
    void schedule(const QUuid& id, double seconds, std::function<void()> handler) override
    {
        QMutexLocker lock(&m_mutex);
        m_pending.insert(id, Pending{m_now + seconds, m_sequence++, std::move(handler)});
    }
    void cancel(const QUuid& id) override
    {
        QMutexLocker lock(&m_mutex);
        m_pending.remove(id);
    }
    void cancelAll() override
    {
        QMutexLocker lock(&m_mutex);
        m_pending.clear();
    }

    void advance(double seconds)
    {
        QMutexLocker lock(&m_mutex);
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
            // Handlers schedule and cancel in turn.
            lock.unlock();
            handler();
            lock.relock();
        }
        m_now = target;
    }

    double now() const override
    {
        QMutexLocker lock(&m_mutex);
        return m_now;
    }
    qsizetype pendingCount() const
    {
        QMutexLocker lock(&m_mutex);
        return m_pending.size();
    }

private:
    struct Pending {
        double deadline;
        quint64 sequence;
        std::function<void()> handler;
    };
    mutable QMutex m_mutex;
    QHash<QUuid, Pending> m_pending;
    double m_now = 0;
    quint64 m_sequence = 0;
};
