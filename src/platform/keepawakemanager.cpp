#include "platform/keepawakemanager.h"

#include "platform/notificationcenter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcKeepAwake, "com.ferrowisps.app.keepawake")

constexpr int kCallTimeoutMs = 5000;

} // namespace

// ---- logind and the screen saver ----

LogindPowerAssertionManager::LogindPowerAssertionManager() = default;

LogindPowerAssertionManager::LogindPowerAssertionManager(const QDBusConnection& systemBus,
                                                         const QDBusConnection& sessionBus)
    : m_systemBusName(systemBus.name())
    , m_sessionBusName(sessionBus.name())
{
}

LogindPowerAssertionManager::~LogindPowerAssertionManager()
{
    const QList<quint32> ids = m_held.keys();
    for (quint32 id : ids)
        releaseAssertion(id);
}

QDBusConnection LogindPowerAssertionManager::systemBus() const
{
    return m_systemBusName ? QDBusConnection(*m_systemBusName) : QDBusConnection::systemBus();
}

QDBusConnection LogindPowerAssertionManager::sessionBus() const
{
    return m_sessionBusName ? QDBusConnection(*m_sessionBusName) : QDBusConnection::sessionBus();
}

std::optional<quint32> LogindPowerAssertionManager::inhibitScreenSaver(const QString& name) const
{
    const QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    message << QStringLiteral("Ferrowisps") << name;
    const QDBusMessage reply = bus.call(message, QDBus::Block, kCallTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        return reply.arguments().constFirst().toUInt();
    qCInfo(lcKeepAwake).noquote() << "No screen saver inhibition:" << reply.errorMessage();
    return std::nullopt;
}

std::optional<quint32> LogindPowerAssertionManager::createAssertion(const QString& type, const QString& name)
{
    Held held;
    const QDBusConnection systemBus = this->systemBus();
    if (systemBus.isConnected()) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        message << QStringLiteral("idle") << QStringLiteral("Ferrowisps") << name << QStringLiteral("block");
        const QDBusMessage reply = systemBus.call(message, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto descriptor = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
            // The reply's copy closes with it; the hold keeps one of its own.
            if (descriptor.isValid())
                held.inhibitorFd = fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        } else {
            qCWarning(lcKeepAwake).noquote() << "logind refused the idle inhibitor:" << reply.errorMessage();
        }
    }
    if (type != KeepAwakeManager::systemSleepType)
        held.screenSaverCookie = inhibitScreenSaver(name);
    if (held.inhibitorFd < 0 && !held.screenSaverCookie)
        return std::nullopt;
    QMutexLocker lock(&m_mutex);
    const quint32 id = m_nextID++;
    m_held.insert(id, held);
    return id;
}

void LogindPowerAssertionManager::releaseAssertion(quint32 id)
{
    Held held;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_held.constFind(id);
        if (found == m_held.cend())
            return;
        held = *found;
        m_held.erase(found);
    }
    if (held.inhibitorFd >= 0)
        ::close(held.inhibitorFd);
    if (!held.screenSaverCookie)
        return;
    const QDBusConnection sessionBus = this->sessionBus();
    if (sessionBus.isConnected()) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        message << *held.screenSaverCookie;
        sessionBus.call(message, QDBus::NoBlock);
    }
}

// ---- the manager ----

std::shared_ptr<KeepAwakeManager> KeepAwakeManager::shared()
{
    static std::shared_ptr<KeepAwakeManager> manager = [] {
        std::shared_ptr<QtTimeoutScheduler> scheduler;
        if (QCoreApplication* application = QCoreApplication::instance()) {
            // Timers belong to the main thread, where the event loop runs, and
            // end with the application object.
            auto* owned = new QtTimeoutScheduler;
            owned->moveToThread(application->thread());
            owned->setParent(application);
            scheduler = std::shared_ptr<QtTimeoutScheduler>(owned, [](QtTimeoutScheduler*) { });
        } else {
            scheduler = std::make_shared<QtTimeoutScheduler>();
        }
        return create(std::make_shared<LogindPowerAssertionManager>(), std::move(scheduler), SystemClock::shared());
    }();
    return manager;
}

std::shared_ptr<KeepAwakeManager> KeepAwakeManager::create(std::shared_ptr<PowerAssertionManaging> assertions,
                                                          std::shared_ptr<TimeoutScheduling> scheduler,
                                                          const WallClock& clock)
{
    return std::shared_ptr<KeepAwakeManager>(new KeepAwakeManager(std::move(assertions), std::move(scheduler), clock));
}

KeepAwakeManager::KeepAwakeManager(std::shared_ptr<PowerAssertionManaging> assertions,
                                   std::shared_ptr<TimeoutScheduling> scheduler, const WallClock& clock)
    : m_assertions(std::move(assertions))
    , m_scheduler(std::move(scheduler))
    , m_clock(clock)
{
}

KeepAwakeManager::~KeepAwakeManager()
{
    // The blockers end with the manager; nothing outlives the holds.
    for (const Hold& hold : std::as_const(m_held))
        m_assertions->releaseAssertion(hold.assertionID);
}

void KeepAwakeManager::postChange()
{
    NotificationCenter::defaultCenter().post(didChangeNotification, this);
}

bool KeepAwakeManager::acquire(const QUuid& id, const QString& scope, double timeoutMinutes)
{
    m_scheduler->cancel(id);
    const QString type = scope == QLatin1String("systemOnly") ? systemSleepType : displaySleepType;
    const bool timed = timeoutMinutes > 0; // false for NaN too
    const double seconds = timed ? timeoutMinutes * 60.0 : 0.0;
    // On the monotonic clock, as the hold's own timeout: a change of the wall
    // time moves neither.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    if (timed)
        deadline = m_clock.monotonicNow() + std::chrono::milliseconds(qint64(std::min(seconds, 1e12) * 1000.0));

    quint64 generation = 0;
    {
        QMutexLocker lock(&m_mutex);
        const std::optional<Hold> previous = m_held.contains(id) ? std::optional(m_held.take(id)) : std::nullopt;
        const std::optional<quint32> created = m_assertions->createAssertion(type, assertionName);
        if (!created) {
            lock.unlock();
            if (previous)
                m_assertions->releaseAssertion(previous->assertionID);
            postChange();
            return false;
        }
        // The new blocker exists before the old one goes: no moment without one.
        if (previous)
            m_assertions->releaseAssertion(previous->assertionID);
        generation = ++m_generationCounter;
        m_held.insert(id, Hold { *created, generation, deadline });
    }
    if (timed) {
        std::weak_ptr<KeepAwakeManager> weak = weak_from_this();
        m_scheduler->schedule(id, seconds, [weak, id, generation] {
            if (auto manager = weak.lock())
                manager->release(id, generation);
        });
    }
    postChange();
    return true;
}

void KeepAwakeManager::release(const QUuid& id, std::optional<quint64> generation)
{
    std::optional<Hold> removed;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_held.constFind(id);
        // A late timeout of an earlier acquire leaves the newer hold and its timer alone.
        if (generation && found != m_held.cend() && found->generation != *generation)
            return;
        if (found != m_held.cend()) {
            removed = *found;
            m_held.erase(found);
        }
    }
    m_scheduler->cancel(id);
    if (!removed)
        return;
    m_assertions->releaseAssertion(removed->assertionID);
    postChange();
}

int KeepAwakeManager::releaseAll()
{
    m_scheduler->cancelAll();
    QList<quint32> assertions;
    {
        QMutexLocker lock(&m_mutex);
        for (const Hold& hold : std::as_const(m_held))
            assertions.append(hold.assertionID);
        m_held.clear();
    }
    if (assertions.isEmpty())
        return 0;
    for (quint32 assertion : std::as_const(assertions))
        m_assertions->releaseAssertion(assertion);
    postChange();
    return int(assertions.size());
}

std::optional<double> KeepAwakeManager::remaining(const QUuid& id) const
{
    std::optional<std::chrono::steady_clock::time_point> deadline;
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_held.constFind(id);
        if (found == m_held.cend() || !found->deadline)
            return std::nullopt;
        deadline = found->deadline;
    }
    return std::max(0.0, std::chrono::duration<double>(*deadline - m_clock.monotonicNow()).count());
}

std::optional<double> KeepAwakeManager::longestRemaining() const
{
    std::optional<std::chrono::steady_clock::time_point> latest;
    {
        QMutexLocker lock(&m_mutex);
        for (const Hold& hold : std::as_const(m_held)) {
            if (hold.deadline && (!latest || *hold.deadline > *latest))
                latest = hold.deadline;
        }
    }
    if (!latest)
        return std::nullopt;
    return std::max(0.0, std::chrono::duration<double>(*latest - m_clock.monotonicNow()).count());
}

int KeepAwakeManager::holdCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_held.size());
}

std::optional<quint64> KeepAwakeManager::generation(const QUuid& id) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_held.constFind(id);
    if (found == m_held.cend())
        return std::nullopt;
    return found->generation;
}
