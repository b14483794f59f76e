#pragma once

#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"

#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// Creates and releases the platform's sleep blockers.
class PowerAssertionManaging {
public:
    virtual ~PowerAssertionManaging() = default;
    // `type` is "PreventUserIdleSystemSleep" (the system stays awake, the
    // display may sleep) or "PreventUserIdleDisplaySleep" (both stay awake).
    // The new assertion's id, or nothing when the platform refuses.
    virtual std::optional<quint32> createAssertion(const QString& type, const QString& name) = 0;
    virtual void releaseAssertion(quint32 id) = 0;
};

// logind's idle inhibitor ("idle", mode "block") on the system bus, whose
// descriptor is held until release; for the display type also the session's
// org.freedesktop.ScreenSaver inhibition, so the screen does not blank. An
// assertion exists when at least one of the two was granted.
class LogindPowerAssertionManager final : public PowerAssertionManaging {
public:
    // The standard system and session buses, connected on the first hold
    // (most runs never keep the machine awake, and a bus connection starts
    // QtDBus's own thread).
    LogindPowerAssertionManager();
    LogindPowerAssertionManager(const QDBusConnection& systemBus, const QDBusConnection& sessionBus);
    ~LogindPowerAssertionManager() override;

    std::optional<quint32> createAssertion(const QString& type, const QString& name) override;
    void releaseAssertion(quint32 id) override;

private:
    struct Held {
        int inhibitorFd = -1;
        std::optional<quint32> screenSaverCookie;
    };
    QDBusConnection systemBus() const;
    QDBusConnection sessionBus() const;
    // The screen saver's cookie, or nothing when it refuses or is absent.
    std::optional<quint32> inhibitScreenSaver(const QString& name) const;

    // The buses by name, looked up on each use: no connection object
    // outlives the application's bus machinery. Nothing names the standard
    // bus of that kind.
    std::optional<QString> m_systemBusName;
    std::optional<QString> m_sessionBusName;
    QMutex m_mutex;
    QHash<quint32, Held> m_held;
    quint32 m_nextID = 1;
};

// What the flow editor and the menu bar use of the keep-awake holds, so they
// can be tested against a fake.
class KeepAwakeControlling {
public:
    virtual ~KeepAwakeControlling() = default;
    // Makes or replaces the hold of `id`. True when the sleep blocker exists.
    virtual bool acquire(const QUuid& id, const QString& scope, double timeoutMinutes) = 0;
    // Ends the hold of `id`; with a generation, only when the hold is still of it.
    virtual void release(const QUuid& id, std::optional<quint64> generation = std::nullopt) = 0;
    // Ends every hold; how many there were.
    virtual int releaseAll() = 0;
    // Seconds left before the hold's deadline (0 once passed); nothing
    // without a hold or without a deadline.
    virtual std::optional<double> remaining(const QUuid& id) const = 0;
    // The same for the latest deadline of all holds.
    virtual std::optional<double> longestRemaining() const = 0;
    // Whether `id` has a hold, with or without a deadline (read under the
    // manager's lock).
    virtual bool isHeld(const QUuid& id) const = 0;
    // How many holds there are now (read under the manager's lock).
    virtual int holdCount() const = 0;
};

// Keeps the machine from idle sleep on behalf of flows. Each hold is keyed by
// a Keep Awake node's id, owns one power assertion and may end by itself at a
// deadline. Every change of the holds posts "KeepAwakeManagerDidChange" (the
// manager as sender) on the default notification centre, on the thread that
// made the change. Callable from any thread.
class KeepAwakeManager final : public KeepAwakeControlling, public std::enable_shared_from_this<KeepAwakeManager> {
public:
    static inline const QString didChangeNotification = QStringLiteral("KeepAwakeManagerDidChange");
    static inline const QString assertionName = QStringLiteral("Ferrowisps Keep Computer Awake");
    static inline const QString systemSleepType = QStringLiteral("PreventUserIdleSystemSleep");
    static inline const QString displaySleepType = QStringLiteral("PreventUserIdleDisplaySleep");

    // The application's manager: logind and the screen saver, timers on the
    // main thread, the system clock. Made on first use (on the main thread).
    static std::shared_ptr<KeepAwakeManager> shared();

    static std::shared_ptr<KeepAwakeManager> create(std::shared_ptr<PowerAssertionManaging> assertions,
                                                    std::shared_ptr<TimeoutScheduling> scheduler,
                                                    const WallClock& clock);
    ~KeepAwakeManager() override;

    bool acquire(const QUuid& id, const QString& scope, double timeoutMinutes) override;
    void release(const QUuid& id, std::optional<quint64> generation = std::nullopt) override;
    int releaseAll() override;
    std::optional<double> remaining(const QUuid& id) const override;
    std::optional<double> longestRemaining() const override;
    bool isHeld(const QUuid& id) const override { return generation(id).has_value(); }
    int holdCount() const override;

    // The generation of the id's hold, for tests and diagnostics.
    std::optional<quint64> generation(const QUuid& id) const;

private:
    KeepAwakeManager(std::shared_ptr<PowerAssertionManaging> assertions, std::shared_ptr<TimeoutScheduling> scheduler,
                     const WallClock& clock);
    void postChange();

    struct Hold {
        quint32 assertionID = 0;
        quint64 generation = 0;
        std::optional<std::chrono::steady_clock::time_point> deadline;
    };

    std::shared_ptr<PowerAssertionManaging> m_assertions;
    std::shared_ptr<TimeoutScheduling> m_scheduler;
    const WallClock& m_clock;
    mutable QMutex m_mutex;
    QHash<QUuid, Hold> m_held;
    quint64 m_generationCounter = 0;
};
