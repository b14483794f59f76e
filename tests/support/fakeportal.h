#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QEventLoop>

#include <atomic>
#include <mutex>
#include <vector>

#include <functional>

// A stand-in for the desktop portal's settings interface, owned by the test on
// the (private) session bus under a name of its own, so it never meets a real
// portal. Answers Read of "org.freedesktop.appearance" / "color-scheme" and
// sends SettingChanged on change().
class FakePortal : public QDBusVirtualObject {
public:
    // Read on the portal's own thread while tests set them.
    std::atomic<uint> value = 0;
    std::atomic<bool> answer = true;
    // "org.gnome.desktop.interface" / "enable-animations": -1 not answered.
    std::atomic<int> animations = -1;

    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

    // Registers the object and a name unique to this process and `tag`; false
    // when there is no session bus.
    // The portal talks over a connection of its own, as a real peer would.
    bool start(const QString& tag)
    {
        m_connectionName = QStringLiteral("fakeportal-%1").arg(tag);
        // Its own thread answers, so a blocking call from the test's thread
        // gets through.
        m_thread.start();
        moveToThread(&m_thread);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
        if (!bus.isConnected())
            return false;
        m_service = QStringLiteral("com.ferrowisps.test.portal.%1.p%2").arg(tag).arg(QCoreApplication::applicationPid());
        return bus.registerVirtualObject(path, this) && bus.registerService(m_service);
    }
    ~FakePortal() override
    {
        m_thread.quit();
        m_thread.wait();
        if (m_connectionName.isEmpty())
            return;
        QDBusConnection bus(m_connectionName);
        if (bus.isConnected() && !m_service.isEmpty()) {
            bus.unregisterService(m_service);
            bus.unregisterObject(path);
        }
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
    QString service() const { return m_service; }

    // While held, answers to Read are kept (with the value as it was when
    // asked) until releaseReads(), as from a portal still starting up; the
    // reader's own time-out passes meanwhile.
    void holdReads()
    {
        std::lock_guard lock(m_heldMutex);
        m_holding = true;
    }
    void releaseReads()
    {
        std::lock_guard lock(m_heldMutex);
        m_holding = false;
        QDBusConnection bus(m_connectionName);
        for (const QDBusMessage& reply : m_held)
            bus.send(reply);
        m_held.clear();
    }

    void change(uint newValue)
    {
        value = newValue;
        QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(newValue));
        QDBusConnection(m_connectionName).send(signal);
    }

    void changeAnimations(bool enabled)
    {
        animations = enabled ? 1 : 0;
        QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations")
               << QVariant::fromValue(QDBusVariant(enabled));
        QDBusConnection(m_connectionName).send(signal);
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != QLatin1String("org.freedesktop.portal.Settings")
            || message.member() != QLatin1String("Read"))
            return false;
        const QList<QVariant> args = message.arguments();
        if (args.size() == 2 && args.at(0).toString() == QLatin1String("org.gnome.desktop.interface")
            && args.at(1).toString() == QLatin1String("enable-animations") && animations >= 0) {
            sendOrHold(connection, message.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(animations == 1))))));
            return true;
        }
        if (!answer || args.size() != 2 || args.at(0).toString() != QLatin1String("org.freedesktop.appearance")
            || args.at(1).toString() != QLatin1String("color-scheme")) {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound",
                                                     "Requested setting not found"));
            return true;
        }
        // As the real portal does: a variant inside the variant.
        sendOrHold(connection, message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(value)))))));
        return true;
    }

private:
    void sendOrHold(const QDBusConnection& connection, const QDBusMessage& reply)
    {
        std::lock_guard lock(m_heldMutex);
        if (m_holding)
            m_held.push_back(reply);
        else
            QDBusConnection(connection).send(reply);
    }

    std::mutex m_heldMutex;
    bool m_holding = false;
    std::vector<QDBusMessage> m_held;
    QString m_service;
    QString m_connectionName;
    QThread m_thread;
};

// Runs an event loop until `done` holds (or thirty seconds pass: sanitizer
// builds on a busy machine can be slow, and a met condition returns at once). A running
// loop, not bare processEvents: the bus delivers signals to the default
// connection only once an event loop runs.
inline bool waitUntil(const std::function<bool()>& done)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(10);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
