#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <functional>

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

private:
    QHash<QUuid, QPointer<QTimer>> m_timers;
};
