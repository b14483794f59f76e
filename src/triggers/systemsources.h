#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QDBusMessage;
class QSocketNotifier;

// The system bus, or the bus at `address` when it is not empty (tests run
// stand-ins of system services on a private bus).
QDBusConnection systemBusAt(const QString& address);

// Sleep, wake, screen lock and unlock from logind: the manager's
// PrepareForSleep signal (true before sleeping, false after waking) and this
// session's lock state: its "LockedHint", which screen lockers set, and the
// Lock and Unlock signals that "loginctl lock-session" sends. Each change of
// the lock state is reported once, whichever of the two tells it first.
class LogindWatcher final : public QObject {
    Q_OBJECT
public:
    explicit LogindWatcher(QString systemBusAddress = {}, QObject* parent = nullptr);
    ~LogindWatcher() override;

    std::function<void()> onSleep;
    std::function<void()> onWake;
    std::function<void()> onLock;
    std::function<void()> onUnlock;

    // Watches the manager and, when it can be found, this session: the one
    // named by XDG_SESSION_ID, else the caller's, else the user's display
    // session.
    void start();
    void stop();

    const QString& sessionPath() const { return m_sessionPath; }

private slots:
    void onPrepareForSleep(bool sleeping);
    void onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void onSessionLock();
    void onSessionUnlock();

private:
    QString findSessionPath() const;
    void setLocked(bool locked);

    QDBusConnection m_bus;
    QString m_sessionPath;
    bool m_locked = false;
    bool m_started = false;
};

// One network path as the system event trigger reports it.
struct NetworkPath {
    QString networkType;  // "wifi", "cellular", "wired" or "other"
    bool isConnected = false;
    bool isExpensive = false;
    bool operator==(const NetworkPath&) const = default;
};

// Reports the current network path once at start, then every update.
class NetworkPathMonitoring {
public:
    virtual ~NetworkPathMonitoring() = default;
    std::function<void(const NetworkPath&)> onPathUpdate;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The toolkit's network information (NetworkManager on Linux): reachability,
// the transport medium and whether the connection is metered.
class QtNetworkPathMonitor final : public QObject, public NetworkPathMonitoring {
public:
    void start() override;
    void stop() override;

private:
    void report();
    QList<QMetaObject::Connection> m_connections;
};

// One line of /proc/self/mountinfo.
struct MountEntry {
    QString mountPoint;
    QString source;
    QString fsType;
    bool operator==(const MountEntry&) const = default;
};
QList<MountEntry> parseMountInfo(const QByteArray& text);

// Whether a mount is a volume a person mounted or plugged in (a disk, a
// stick, a disk image, a network share), not a part of the system itself.
bool isUserVolume(const MountEntry& entry, const QString& homeFolder);

// Reports volumes mounted and unmounted, from the changes of a mountinfo
// file (the kernel marks /proc/self/mountinfo as changed whenever the mount
// table changes).
class MountTableWatcher final {
public:
    explicit MountTableWatcher(QString mountInfoPath);
    ~MountTableWatcher();

    std::function<void(const QString& mountPoint)> onMounted;
    std::function<void(const QString& mountPoint)> onUnmounted;

    bool start();
    void stop();
    // Reads the table again and reports the differences.
    void rescan();

private:
    QList<MountEntry> readVolumes() const;

    QString m_path;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QList<MountEntry> m_volumes;
};
