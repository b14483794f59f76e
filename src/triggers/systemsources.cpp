#include "triggers/systemsources.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QNetworkInformation>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString login1 = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int callTimeoutMs = 5000;

QDBusMessage callLogind(const QDBusConnection& bus, const QString& path, const QString& interface,
                        const QString& method, const QList<QVariant>& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(login1, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, callTimeoutMs);
}

QString objectPathReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
}

QVariant propertyReply(const QDBusMessage& reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

} // namespace

QDBusConnection systemBusAt(const QString& address)
{
    if (address.isEmpty())
        return QDBusConnection::systemBus();
    const QString name = QStringLiteral("ferrowisps-system-") + address;
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    return QDBusConnection::connectToBus(address, name);
}

LogindWatcher::LogindWatcher(QString systemBusAddress, QObject* parent)
    : QObject(parent), m_bus(systemBusAt(systemBusAddress))
{
}

LogindWatcher::~LogindWatcher()
{
    stop();
}

QString LogindWatcher::findSessionPath() const
{
    const QString sessionID = qEnvironmentVariable("XDG_SESSION_ID");
    if (!sessionID.isEmpty()) {
        const QString path = objectPathReply(callLogind(m_bus, managerPath, managerInterface,
                                                        QStringLiteral("GetSession"), {sessionID}));
        if (!path.isEmpty())
            return path;
    }
    const QString byProcess = objectPathReply(callLogind(m_bus, managerPath, managerInterface,
                                                         QStringLiteral("GetSessionByPID"), {quint32(::getpid())}));
    if (!byProcess.isEmpty())
        return byProcess;
    // A program started outside the session (a user service) watches the
    // session that shows the user's desktop.
    const QString user = objectPathReply(callLogind(m_bus, managerPath, managerInterface, QStringLiteral("GetUser"),
                                                    {quint32(::getuid())}));
    if (user.isEmpty())
        return {};
    const QDBusMessage display = callLogind(m_bus, user, propertiesInterface, QStringLiteral("Get"),
                                            {QStringLiteral("org.freedesktop.login1.User"), QStringLiteral("Display")});
    if (display.type() != QDBusMessage::ReplyMessage || display.arguments().isEmpty())
        return {};
    const QDBusArgument structure = qvariant_cast<QDBusVariant>(display.arguments().constFirst()).variant().value<QDBusArgument>();
    QString id;
    QDBusObjectPath path;
    structure.beginStructure();
    structure >> id >> path;
    structure.endStructure();
    return path.path() == u"/" ? QString() : path.path();
}

void LogindWatcher::start()
{
    if (m_started || !m_bus.isConnected())
        return;
    m_started = true;
    m_bus.connect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool)));
    m_sessionPath = findSessionPath();
    if (m_sessionPath.isEmpty())
        return;
    m_locked = propertyReply(callLogind(m_bus, m_sessionPath, propertiesInterface, QStringLiteral("Get"),
                                        {sessionInterface, QStringLiteral("LockedHint")}))
                   .toBool();
    m_bus.connect(login1, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.connect(login1, m_sessionPath, sessionInterface, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    m_bus.connect(login1, m_sessionPath, sessionInterface, QStringLiteral("Unlock"), this, SLOT(onSessionUnlock()));
}

void LogindWatcher::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_bus.disconnect(login1, managerPath, managerInterface, QStringLiteral("PrepareForSleep"), this,
                     SLOT(onPrepareForSleep(bool)));
    if (m_sessionPath.isEmpty())
        return;
    m_bus.disconnect(login1, m_sessionPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(onSessionPropertiesChanged(QString, QVariantMap, QStringList)));
    m_bus.disconnect(login1, m_sessionPath, sessionInterface, QStringLiteral("Lock"), this, SLOT(onSessionLock()));
    m_bus.disconnect(login1, m_sessionPath, sessionInterface, QStringLiteral("Unlock"), this, SLOT(onSessionUnlock()));
    m_sessionPath.clear();
}

void LogindWatcher::onPrepareForSleep(bool sleeping)
{
    const auto& callback = sleeping ? onSleep : onWake;
    if (callback)
        callback();
}

void LogindWatcher::onSessionPropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&)
{
    if (interface == sessionInterface && changed.contains(QStringLiteral("LockedHint")))
        setLocked(changed.value(QStringLiteral("LockedHint")).toBool());
}

void LogindWatcher::onSessionLock()
{
    setLocked(true);
}

void LogindWatcher::onSessionUnlock()
{
    setLocked(false);
}

void LogindWatcher::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    const auto& callback = locked ? onLock : onUnlock;
    if (callback)
        callback();
}

void QtNetworkPathMonitor::start()
{
    if (!m_connections.isEmpty())
        return;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* information = QNetworkInformation::instance();
    report();
    if (!information)
        return;
    m_connections << connect(information, &QNetworkInformation::reachabilityChanged, this, &QtNetworkPathMonitor::report);
    m_connections << connect(information, &QNetworkInformation::transportMediumChanged, this, &QtNetworkPathMonitor::report);
    m_connections << connect(information, &QNetworkInformation::isMeteredChanged, this, &QtNetworkPathMonitor::report);
}

void QtNetworkPathMonitor::stop()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
}

void QtNetworkPathMonitor::report()
{
    NetworkPath path{QStringLiteral("other"), false, false};
    if (const QNetworkInformation* information = QNetworkInformation::instance()) {
        switch (information->transportMedium()) {
        case QNetworkInformation::TransportMedium::WiFi: path.networkType = QStringLiteral("wifi"); break;
        case QNetworkInformation::TransportMedium::Cellular: path.networkType = QStringLiteral("cellular"); break;
        case QNetworkInformation::TransportMedium::Ethernet: path.networkType = QStringLiteral("wired"); break;
        default: break;
        }
        const auto reachability = information->reachability();
        path.isConnected = reachability == QNetworkInformation::Reachability::Local
                           || reachability == QNetworkInformation::Reachability::Site
                           || reachability == QNetworkInformation::Reachability::Online;
        path.isExpensive = information->isMetered();
    }
    if (onPathUpdate)
        onPathUpdate(path);
}

namespace {

// Mount points write blanks, tabs, newlines and backslashes as octal escapes.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                bytes.append(char(value));
                i += 3;
                continue;
            }
        }
        bytes.append(field.at(i));
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QList<MountEntry> parseMountInfo(const QByteArray& text)
{
    QList<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 5 || separator + 2 >= fields.size())
            continue;
        entries.append(MountEntry{unescapeMountField(fields.at(4)), unescapeMountField(fields.at(separator + 2)),
                                  QString::fromUtf8(fields.at(separator + 1))});
    }
    return entries;
}

bool isUserVolume(const MountEntry& entry, const QString& homeFolder)
{
    static const QStringList networkTypes{QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"),
                                          QStringLiteral("smb3"), QStringLiteral("fuse.sshfs"),
                                          QStringLiteral("fuse.rclone"), QStringLiteral("davfs")};
    // The desktop's own helper mounts are not volumes.
    static const QStringList helperTypes{QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.portal"),
                                         QStringLiteral("fuse.doc"), QStringLiteral("fusectl")};
    if (helperTypes.contains(entry.fsType))
        return false;
    const bool device = entry.source.startsWith(QLatin1String("/dev/")) || networkTypes.contains(entry.fsType)
                        || entry.fsType.startsWith(QLatin1String("fuse"));
    if (!device)
        return false;
    for (const QString& place : {QStringLiteral("/media/"), QStringLiteral("/run/media/"), QStringLiteral("/mnt/")}) {
        if (entry.mountPoint.startsWith(place))
            return true;
    }
    return !homeFolder.isEmpty() && entry.mountPoint.startsWith(homeFolder + QLatin1Char('/'));
}

MountTableWatcher::MountTableWatcher(QString mountInfoPath) : m_path(std::move(mountInfoPath)) { }

MountTableWatcher::~MountTableWatcher()
{
    stop();
}

bool MountTableWatcher::start()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_volumes = readVolumes();
    // The kernel marks the file as changed (an exceptional condition) after
    // every change of the mount table; reading it again clears the mark.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Exception);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { rescan(); });
    return true;
}

void MountTableWatcher::stop()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_volumes.clear();
}

QList<MountEntry> MountTableWatcher::readVolumes() const
{
    QByteArray text;
    if (m_fd >= 0) {
        char buffer[65536];
        ::lseek(m_fd, 0, SEEK_SET);
        for (;;) {
            const ssize_t read = ::read(m_fd, buffer, sizeof buffer);
            if (read <= 0)
                break;
            text.append(buffer, read);
        }
    }
    QList<MountEntry> volumes;
    const QString home = QDir::homePath();
    for (const MountEntry& entry : parseMountInfo(text)) {
        if (isUserVolume(entry, home))
            volumes.append(entry);
    }
    return volumes;
}

void MountTableWatcher::rescan()
{
    if (m_fd < 0)
        return;
    const QList<MountEntry> now = readVolumes();
    const QList<MountEntry> before = std::exchange(m_volumes, now);
    for (const MountEntry& entry : before) {
        if (!now.contains(entry) && onUnmounted)
            onUnmounted(entry.mountPoint);
    }
    for (const MountEntry& entry : now) {
        if (!before.contains(entry) && onMounted)
            onMounted(entry.mountPoint);
    }
}
