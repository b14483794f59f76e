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

    // The monotonic reading: it moves with advance() and with set() forward,
    // as time passing; never with a step of the wall time.
    // Every reading lies the reading step after the one before, as
    // preciseNow()'s do.
    std::chrono::steady_clock::time_point monotonicNow() const override
    {
        std::lock_guard lock(m_mutex);
        const auto reading = m_monotonic + std::chrono::duration_cast<std::chrono::steady_clock::duration>(m_drift);
        m_drift += m_readingStep;
        return reading;
    }

    // Moves the wall time to `time`: forward as time passing (the monotonic
    // reading moves with it), back as the clock set back (it stays).
    void set(const QDateTime& time)
    {
        std::lock_guard lock(m_mutex);
        moveTo(time);
        m_changed.notify_all();
    }

    // Time passes: both readings move by `seconds` (a negative step moves
    // only the wall time back).
    void advance(double seconds)
    {
        std::lock_guard lock(m_mutex);
        moveTo(m_now.addMSecs(qint64(seconds * 1000.0 + (seconds >= 0 ? 0.5 : -0.5))));
        m_changed.notify_all();
    }

    // The wall time is set by `seconds` (back when negative) while no time
    // passes: the user changed the clock, or the network corrected it. The
    // monotonic reading stays.
    void stepWallTime(double seconds)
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
        // On the monotonic reading, as the system clock's waits: a step of
        // the wall time neither ends nor stretches a wait.
        const auto deadline = m_monotonic + std::chrono::milliseconds(qint64(seconds * 1000.0 + 0.5));
        ++m_sleepers;
        ++m_totalSleeps;
        const auto mine = m_deadlines.insert(deadline);
        m_changed.notify_all();
        m_changed.wait(lock, stop, [&] { return m_monotonic >= deadline; });
        m_deadlines.erase(mine);
        --m_sleepers;
        m_changed.notify_all();
        return !stop.stop_requested();
    }

    // Blocks until at least `count` threads wait on the clock. Returns false
    // when that has not happened within `limit` of real time, so a broken
    // test fails instead of hanging. The limit is no measure of speed: long
    // enough that a loaded machine (a sanitizer build beside other builds)
    // never reaches it, as a met condition returns at once.
    bool waitForSleepers(int count, std::chrono::milliseconds limit = std::chrono::seconds(60)) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_sleepers >= count; });
    }

    // Waits for a sleeper, moves the time to the earliest deadline and waits
    // until every sleeper due by then has woken. False when nobody slept
    // within `limit`.
    bool advanceToNextDeadline(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, limit, [&] { return !m_deadlines.empty(); }))
            return false;
        if (*m_deadlines.begin() > m_monotonic)
            moveTo(m_now.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadlines.begin() - m_monotonic).count()));
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_deadlines.empty() || *m_deadlines.begin() > m_monotonic; });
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
    void moveTo(const QDateTime& time)
    {
        if (time > m_now)
            m_monotonic += std::chrono::milliseconds(m_now.msecsTo(time));
        m_now = time;
    }

    mutable std::mutex m_mutex;
    mutable std::condition_variable_any m_changed;
    QDateTime m_now;
    // Starts far from the steady clock's origin, so a reading minus a window
    // never falls before it.
    std::chrono::steady_clock::time_point m_monotonic { std::chrono::hours(24 * 365) };
    mutable int m_sleepers = 0;
    mutable std::multiset<std::chrono::steady_clock::time_point> m_deadlines;
    mutable int m_totalSleeps = 0;
    std::chrono::nanoseconds m_readingStep { 0 };
    mutable std::chrono::nanoseconds m_drift { 0 };
};
