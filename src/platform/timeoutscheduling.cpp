#include "platform/timeoutscheduling.h"

#include <QThread>

#include <chrono>

#include <cmath>
#include <limits>

double TimeoutScheduling::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QtTimeoutScheduler::QtTimeoutScheduler(QObject* parent)
    : QObject(parent)
{
}

QtTimeoutScheduler::~QtTimeoutScheduler()
{
    cancelAll();
}

void QtTimeoutScheduler::schedule(const QUuid& id, double seconds, std::function<void()> handler)
{
    // Timers belong to the scheduler's thread; a call from elsewhere is moved there.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, id, seconds, handler = std::move(handler)]() mutable {
            schedule(id, seconds, std::move(handler));
        }, Qt::QueuedConnection);
        return;
    }
    cancel(id);
    const double ms = std::isfinite(seconds) ? std::max(0.0, seconds * 1000.0) : 0.0;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(static_cast<int>(std::min(ms, double(std::numeric_limits<int>::max()))));
    connect(timer, &QTimer::timeout, this, [this, id, timer, handler = std::move(handler)] {
        if (m_timers.value(id) == timer)
            m_timers.remove(id);
        timer->deleteLater();
        handler();
    });
    m_timers.insert(id, timer);
    timer->start();
}

void QtTimeoutScheduler::cancel(const QUuid& id)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, id] { cancel(id); }, Qt::QueuedConnection);
        return;
    }
    if (QPointer<QTimer> timer = m_timers.take(id)) {
        timer->stop();
        timer->deleteLater();
    }
}

void QtTimeoutScheduler::cancelAll()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { cancelAll(); }, Qt::QueuedConnection);
        return;
    }
    const auto timers = std::exchange(m_timers, {});
    for (const QPointer<QTimer>& timer : timers) {
        if (timer) {
            timer->stop();
            timer->deleteLater();
        }
    }
}
