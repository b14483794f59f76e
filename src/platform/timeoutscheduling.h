#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <map>
#include <utility>
#include <vector>

// One-shot timeouts keyed by id: scheduling an id again replaces its pending
// timeout. Debounces and expiries go through this so tests can drive time by
// hand instead of sleeping.
class TimeoutScheduling {
public:
    virtual ~TimeoutScheduling() = default;
    virtual void schedule(const QUuid& id, double seconds, std::function<void()> handler) = 0;
    virtual void cancel(const QUuid& id) = 0;
    virtual void cancelAll() = 0;
    // Seconds on the monotonic clock the deadlines run on (its origin means
    // nothing): a caller that keeps many deadlines behind one timeout reads
    // them against it.
    virtual double now() const;

    // A frame of motion about `period` from now, under `id` like schedule().
    // Frames fall on a shared beat of the display's rate, and every frame due
    // on one beat runs in the same turn of the event loop, so marks that
    // animate together are drawn in one pass of their window.
    virtual void scheduleFrame(const QUuid& id, double period, std::function<void()> handler);
    static constexpr double kBeatSeconds = 1.0 / 60.0;

protected:
    // The beat nearest to `period` after `at`, always a later one.
    static qint64 beatAfter(double at, double period);
};

// Real timers on the thread the scheduler was made on (the main thread in the
// application). Handlers run on that thread's event loop.
class QtTimeoutScheduler final : public QObject, public TimeoutScheduling {
public:
    explicit QtTimeoutScheduler(QObject* parent = nullptr);
    ~QtTimeoutScheduler() override;

    void schedule(const QUuid& id, double seconds, std::function<void()> handler) override;
    void cancel(const QUuid& id) override;
    void cancelAll() override;
    void scheduleFrame(const QUuid& id, double period, std::function<void()> handler) override;

private:
    void armFrameTimer();
    void runDueFrames();

    QHash<QUuid, QPointer<QTimer>> m_timers;
    // Frames by beat, and the beat each id waits for.
    std::map<qint64, std::vector<std::pair<QUuid, std::function<void()>>>> m_frames;
    QHash<QUuid, qint64> m_frameBeats;
    QTimer* m_frameTimer;
};
