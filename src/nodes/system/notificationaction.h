#pragma once

#include "engine/nodeexecutor.h"
#include "platform/desktopopener.h"
#include "platform/permissionprober.h"

#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <expected>
#include <memory>

// One notice as a flow posts it.
struct NotificationContent {
    QString title;
    QString body;
    bool forceDisplay = true;  // shown even while a window of the application is in front
    QString actionURL;         // what a click opens; empty for none
};

// Posts notices through org.freedesktop.Notifications and remembers the
// click target of each, for the delegate. May be called from any thread.
class DesktopNotifications {
public:
    // The session bus of the application, made on first use.
    static std::shared_ptr<DesktopNotifications> shared();
    // On the session bus, looked up on first use: making the notifications
    // (at start-up, with the system nodes) connects to no bus.
    DesktopNotifications() = default;
    explicit DesktopNotifications(const QDBusConnection& bus) : m_busName(bus.name()) { }

    // How long a post waits for the notification service's answer: a service
    // that is stopped or hung fails the post after this, and never holds a
    // run until the quit ends it.
    static constexpr int answerLimitMs = 3000;

    // The server's id of the posted notice, 0 when it was held back (not
    // forced while the application is in front), or why it was not shown.
    std::expected<quint32, QString> post(const NotificationContent& content);

    // The click target of a notice, once: a click opens it, and a closed
    // notice forgets it.
    std::optional<QString> takeTarget(quint32 id);
    void forget(quint32 id);

    // Whether a window of the application is in front; kept by the delegate.
    void setApplicationActive(bool active) { m_applicationActive = active; }
    bool applicationActive() const { return m_applicationActive; }

    // Looked up by name on each use: no connection object outlives the
    // application's bus machinery.
    QDBusConnection bus() const
    {
        return m_busName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_busName);
    }

private:
    QString m_busName;  // empty: the session bus
    QMutex m_mutex;
    QHash<quint32, QString> m_targets;
    std::atomic<bool> m_applicationActive = false;
};

// Opens a notice's click target, as far as it is safe: an http, https or
// mailto address (a text without "://" gets "https://" in front), or a file
// path (also as a file:// URL), which is shown in the file manager, or its
// folder opened when the file is gone. Anything else is ignored, with a log
// line. True when something was opened.
bool openNotificationTarget(const QString& target, DesktopOpening& opener);

// Listens to the notification server: a click ("ActionInvoked") opens the
// notice's target, and a closed notice is forgotten. It also keeps the
// application's in-front state for the notices that are not forced. Made once
// at start-up, on the main thread.
class NotificationDelegate final : public QObject {
    Q_OBJECT
public:
    NotificationDelegate(std::shared_ptr<DesktopNotifications> notifications, std::shared_ptr<DesktopOpening> opener,
                         QObject* parent = nullptr);
    // The application's delegate over DesktopNotifications::shared(),
    // parented to the application object.
    static NotificationDelegate* installShared();

    // Waits for the openings that clicks started (they run off the main thread).
    void waitForOpenings();

private slots:
    void actionInvoked(uint id, const QString& actionKey);
    void notificationClosed(uint id, uint reason);

private:
    std::shared_ptr<DesktopNotifications> m_notifications;
    std::shared_ptr<DesktopOpening> m_opener;
    QThreadPool m_openings;
};

// "action.notification": posts one notice with a title, a body and an
// optional click target. A refused notification permission is reported as
// "notified" false with an "error", not thrown.
class NotificationActionExecutor final : public NodeExecutor {
public:
    NotificationActionExecutor(std::shared_ptr<const PermissionProber> prober,
                               std::shared_ptr<DesktopNotifications> notifications)
        : m_prober(std::move(prober)), m_notifications(std::move(notifications)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<const PermissionProber> m_prober;
    std::shared_ptr<DesktopNotifications> m_notifications;
};
