#pragma once

#include "platform/wallclock.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

// A clock that moves only when a test moves it. Threads that wait on it
// (paced runs, delays) block until advance() carries the time past their
// deadline or their run is stopped; a test can wait until a given number of
// threads is waiting before it moves the clock, so no test sleeps.
class ManualClock final : public WallClock {
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC))
        : m_now(start) { }

    QDateTime now() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }

    // Every precise reading lies `step` after the one before, as a real clock
    // moves between two readings; zero (the default) reads the set time.
    void setReadingStep(std::chrono::nanoseconds step)
    {
        std::lock_guard lock(m_mutex);
        m_readingStep = step;
    }

    std::chrono::system_clock::time_point preciseNow() const override
    {
        std::lock_guard lock(m_mutex);
        const auto reading = std::chrono::system_clock::time_point(std::chrono::milliseconds(m_now.toMSecsSinceEpoch()))
            + std::chrono::duration_cast<std::chrono::system_clock::duration>(m_drift);
        m_drift += m_readingStep;
        return reading;
    }

    void set(const QDateTime& time)
    {
        std::lock_guard lock(m_mutex);
        m_now = time;
        m_changed.notify_all();
    }

    void advance(double seconds)
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addMSecs(qint64(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5)));
        m_changed.notify_all();
    }

    bool sleepFor(double seconds, std::stop_token stop = {}) const override
    {
        if (stop.stop_requested())
            return false;
        std::unique_lock lock(m_mutex);
        const QDateTime deadline = m_now.addMSecs(qint64(seconds * 1000.0 + 0.5));
        ++m_sleepers;
        ++m_totalSleeps;
        const auto mine = m_deadlines.insert(deadline);
        m_changed.notify_all();
        m_changed.wait(lock, stop, [&] { return m_now >= deadline; });
        m_deadlines.erase(mine);
        --m_sleepers;
        m_changed.notify_all();
        return !stop.stop_requested();
    }

    // Blocks until at least `count` threads wait on the clock. Returns false
    // when that has not happened within `limit` of real time, so a broken
    // test fails instead of hanging.
    bool waitForSleepers(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_sleepers >= count; });
    }

    // Waits for a sleeper, moves the time to the earliest deadline and waits
    // until every sleeper due by then has woken. False when nobody slept
    // within `limit`.
    bool advanceToNextDeadline(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [&] { return !m_deadlines.empty(); }))
            return false;
        if (*m_deadlines.begin() > m_now)
            m_now = *m_deadlines.begin();
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_deadlines.empty() || *m_deadlines.begin() > m_now; });
        return true;
    }

    int sleepers() const
    {
        std::lock_guard lock(m_mutex);
        return m_sleepers;
    }

    int totalSleeps() const
    {
        std::lock_guard lock(m_mutex);
        return m_totalSleeps;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    QDateTime m_now;
    mutable int m_sleepers = 0;
    mutable std::multiset<QDateTime> m_deadlines;
    mutable int m_totalSleeps = 0;
    std::chrono::nanoseconds m_readingStep { 0 };
    mutable std::chrono::nanoseconds m_drift { 0 };
};
