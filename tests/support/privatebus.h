#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

// A private bus daemon for one test, stopped with it, with python3-dbusmock
// templates standing in for system services (logind, BlueZ, notifications)
// on it. Nothing on the machine's own buses is touched.
class PrivateBus {
public:
    // Why a test that needs a private bus with dbusmock cannot run here;
    // empty when it can.
    static QString missingTools()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
            return QStringLiteral("no dbus-daemon on the PATH");
        if (!QFile::exists(QStringLiteral("/usr/lib/python3/dist-packages/dbusmock/__init__.py")))
            return QStringLiteral("python3-dbusmock is not installed");
        return {};
    }

    PrivateBus()
    {
        // The session bus less its service folders: a service the machine
        // has installed (a notification daemon that cannot start here) is
        // never started on demand, so only the test's mocks answer.
        QFile config(m_folder.filePath(QStringLiteral("bus.conf")));
        if (config.open(QIODevice::WriteOnly)) {
            config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
            config.close();
        }
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config.fileName(),
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(10000) && m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        if (!m_connectionName.isEmpty())
            QDBusConnection::disconnectFromBus(m_connectionName);
        for (QProcess* process : m_children) {
            process->kill();
            process->waitForFinished(5000);
            delete process;
        }
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return m_address; }

    // A connection of the test's own to the bus, to drive the mocks.
    QDBusConnection connection()
    {
        if (m_connectionName.isEmpty()) {
            m_connectionName = QStringLiteral("privatebus-test-") + m_address;
            QDBusConnection::connectToBus(m_address, m_connectionName);
        }
        return QDBusConnection(m_connectionName);
    }

    // Starts a dbusmock template on this bus and waits until `service` is owned.
    bool startMock(const QString& templateName, const QString& service, bool systemBus)
    {
        return startDbusmock({QStringLiteral("--template"), templateName}, service, systemBus);
    }

    // Starts a bare dbusmock object (`path` with `interface`) owning
    // `service`; its methods are added through org.freedesktop.DBus.Mock.
    bool startBareMock(const QString& service, const QString& path, const QString& interface, bool systemBus)
    {
        return startDbusmock({service, path, interface}, service, systemBus);
    }

private:
    bool startDbusmock(const QStringList& mockArguments, const QString& service, bool systemBus)
    {
        const QString name = QStringLiteral("mock-") + service;
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, name);
        QDBusServiceWatcher watcher(service, connection, QDBusServiceWatcher::WatchForRegistration);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        auto* process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(systemBus ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS") : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        process->setProcessEnvironment(environment);
        QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock")};
        if (systemBus)
            arguments << QStringLiteral("--system");
        arguments << mockArguments;
        // The system interpreter: python3-dbusmock is a Debian package.
        process->start(QStringLiteral("/usr/bin/python3"), arguments);
        m_children.append(process);
        if (!connection.interface()->isServiceRegistered(service).value())
            loop.exec();
        const bool owned = connection.interface()->isServiceRegistered(service).value();
        QDBusConnection::disconnectFromBus(name);
        return owned;
    }

public:
    // Calls a method on the bus and waits for its answer; the reply, or the
    // error message.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                      const QList<QVariant>& arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return connection().call(message, QDBus::Block, 10000);
    }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QList<QProcess*> m_children;
};
