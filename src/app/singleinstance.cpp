#include "app/singleinstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcInstance, "com.ferrowisps.app.instance")
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(objectPath);
        bus.unregisterService(serviceName);
    }
}

SingleInstance::Role SingleInstance::claim(OpenFilesHandler openFiles, ActivateHandler activate)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcInstance) << "No session bus; running without the one-instance check";
        return Role::NoBus;
    }
    m_openFiles = std::move(openFiles);
    m_activate = std::move(activate);
    if (!bus.registerObject(objectPath, this, QDBusConnection::ExportAllSlots))
        return Role::NoBus;
    // Without queueing: when someone else owns the name, this start is the
    // second one.
    const auto reply = bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                       QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return Role::Primary;
    }
    bus.unregisterObject(objectPath);
    return Role::Secondary;
}

bool SingleInstance::handOver(const QStringList& paths)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString interface = QStringLiteral("com.ferrowisps.app.Instance");
    if (!paths.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interface, QStringLiteral("OpenFiles"));
        call << paths;
        const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
    }
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(serviceName, objectPath, interface, QStringLiteral("Activate")), QDBus::Block,
        10000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<qint64> SingleInstance::ownerPid()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusReply<uint> pid = bus.interface()->servicePid(serviceName);
    if (!pid.isValid())
        return std::nullopt;
    return qint64(pid.value());
}

void SingleInstance::OpenFiles(const QStringList& paths)
{
    if (m_openFiles)
        m_openFiles(paths);
}

void SingleInstance::Activate()
{
    if (m_activate)
        m_activate();
}
