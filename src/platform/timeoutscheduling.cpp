#include "platform/timeoutscheduling.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

// Whole milliseconds, rounded up: a timeout never fires before its time.
int wholeMilliseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    return int(std::clamp(std::ceil(seconds * 1000.0 - 1e-6), 0.0, double(std::numeric_limits<int>::max())));
}

}  // namespace

double TimeoutScheduling::now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TimeoutScheduling::scheduleFrame(const QUuid& id, double period, std::function<void()> handler)
{
    const double at = now();
    schedule(id, beatAfter(at, period) * kBeatSeconds - at, std::move(handler));
}

qint64 TimeoutScheduling::beatAfter(double at, double period)
{
    const qint64 nearest = std::llround((at + period) / kBeatSeconds);
    return std::max(nearest, qint64(std::floor(at / kBeatSeconds)) + 1);
}

QtTimeoutScheduler::QtTimeoutScheduler(QObject* parent)
    : QObject(parent), m_frameTimer(new QTimer(this))
{
    m_frameTimer->setSingleShot(true);
    m_frameTimer->setTimerType(Qt::PreciseTimer);
    connect(m_frameTimer, &QTimer::timeout, this, &QtTimeoutScheduler::runDueFrames);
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
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(wholeMilliseconds(seconds));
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
    const auto beat = m_frameBeats.constFind(id);
    if (beat != m_frameBeats.constEnd()) {
        auto frames = m_frames.find(*beat);
        std::erase_if(frames->second, [&id](const auto& frame) { return frame.first == id; });
        if (frames->second.empty())
            m_frames.erase(frames);
        m_frameBeats.erase(beat);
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
    m_frames.clear();
    m_frameBeats.clear();
    m_frameTimer->stop();
}

void QtTimeoutScheduler::scheduleFrame(const QUuid& id, double period, std::function<void()> handler)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, id, period, handler = std::move(handler)]() mutable {
            scheduleFrame(id, period, std::move(handler));
        }, Qt::QueuedConnection);
        return;
    }
    cancel(id);
    const qint64 beat = beatAfter(now(), period);
    m_frames[beat].emplace_back(id, std::move(handler));
    m_frameBeats.insert(id, beat);
    armFrameTimer();
}

void QtTimeoutScheduler::armFrameTimer()
{
    if (m_frames.empty()) {
        m_frameTimer->stop();
        return;
    }
    const int ms = wholeMilliseconds(m_frames.begin()->first * kBeatSeconds - now());
    if (!m_frameTimer->isActive() || m_frameTimer->remainingTime() > ms)
        m_frameTimer->start(ms);
}

void QtTimeoutScheduler::runDueFrames()
{
    // One frame at a time, taken out before it runs: a frame may cancel or
    // delete another mark whose frame is due on the same beat.
    const double at = now();
    while (!m_frames.empty() && m_frames.begin()->first * kBeatSeconds <= at + 0.0005) {
        auto& frames = m_frames.begin()->second;
        auto [id, handler] = std::move(frames.front());
        frames.erase(frames.begin());
        if (frames.empty())
            m_frames.erase(m_frames.begin());
        m_frameBeats.remove(id);
        handler();
    }
    armFrameTimer();
}
