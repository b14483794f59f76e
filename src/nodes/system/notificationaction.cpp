#include "nodes/system/notificationaction.h"

#include "model/imagepathresolver.h"
#include "nodes/system/systemactionsupport.h"
#include "platform/desktopopener.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace {

Q_LOGGING_CATEGORY(lcNotifications, "com.ferrowisps.app.notifications")

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString rendered(const WorkflowNodeData& node, const QString& key, const QString& fallback, const Payload& input)
{
    return ImagePathResolver::renderPlaceholders(nodeconfig::text(node.config, key).value_or(fallback), input).trimmed();
}

} // namespace

// ---- posting ----

std::shared_ptr<DesktopNotifications> DesktopNotifications::shared()
{
    static const auto notifications = std::make_shared<DesktopNotifications>();
    return notifications;
}

std::expected<quint32, QString> DesktopNotifications::post(const NotificationContent& content)
{
    // A notice that is not forced is not shown over the application's own window.
    if (!content.forceDisplay && m_applicationActive)
        return 0;
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return std::unexpected(QStringLiteral("No session bus: notifications cannot be shown"));
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QStringList actions;
    if (!content.actionURL.isEmpty())
        actions << QStringLiteral("default") << QStringLiteral("Open");
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("ferrowisps"));
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    message << QStringLiteral("Ferrowisps") << uint(0) << QStringLiteral("ferrowisps") << content.title << content.body
            << actions << hints << int(-1);
    const QDBusMessage reply = connection.call(message, QDBus::Block, answerLimitMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (reply.errorName() == u"org.freedesktop.DBus.Error.ServiceUnknown")
            return std::unexpected(QStringLiteral("No notification service is running on this desktop (org.freedesktop.Notifications)"));
        // The bus says "NoReply" when the limit passed, "Timeout" when its
        // own did first.
        if (reply.errorName() == u"org.freedesktop.DBus.Error.NoReply" || reply.errorName() == u"org.freedesktop.DBus.Error.Timeout")
            return std::unexpected(QStringLiteral("The notification service is not answering (org.freedesktop.Notifications): "
                                                  "nothing was shown"));
        return std::unexpected(QStringLiteral("The notification service refused the notification: ") + reply.errorMessage());
    }
    const quint32 id = reply.arguments().constFirst().toUInt();
    if (!content.actionURL.isEmpty()) {
        QMutexLocker lock(&m_mutex);
        m_targets.insert(id, content.actionURL);
    }
    return id;
}

std::optional<QString> DesktopNotifications::takeTarget(quint32 id)
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_targets.find(id);
    if (found == m_targets.end())
        return std::nullopt;
    QString target = *found;
    m_targets.erase(found);
    return target;
}

void DesktopNotifications::forget(quint32 id)
{
    QMutexLocker lock(&m_mutex);
    m_targets.remove(id);
}

// ---- click targets ----

bool openNotificationTarget(const QString& rawTarget, DesktopOpening& opener)
{
    QString target = rawTarget.trimmed();
    if (target.isEmpty())
        return false;
    if (target.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        const QUrl url(target);
        if (!url.isValid() || !url.isLocalFile()) {
            qCInfo(lcNotifications).noquote() << "Notification target ignored: not a local file:" << target;
            return false;
        }
        target = url.toLocalFile();
    }
    if (target.startsWith(u'/') || target.startsWith(u'~')) {
        const QString path = expandTildeInPath(target);
        if (QFileInfo::exists(path))
            return opener.revealFile(path);
        return opener.openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    }
    if (!target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) && !target.contains(QLatin1String("://")))
        target.prepend(QStringLiteral("https://"));
    const QUrl url(target, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https" && scheme != u"mailto")) {
        qCInfo(lcNotifications).noquote() << "Notification target ignored: only web and mail addresses open:" << target;
        return false;
    }
    return opener.openUrl(url);
}

// ---- the delegate ----

NotificationDelegate::NotificationDelegate(std::shared_ptr<DesktopNotifications> notifications,
                                           std::shared_ptr<DesktopOpening> opener, QObject* parent)
    : QObject(parent)
    , m_notifications(std::move(notifications))
    , m_opener(std::move(opener))
{
    m_openings.setMaxThreadCount(1);
    QDBusConnection bus = m_notifications->bus();
    bus.connect(QString(), kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(actionInvoked(uint, QString)));
    bus.connect(QString(), kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(notificationClosed(uint, uint)));
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        m_notifications->setApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            m_notifications->setApplicationActive(state == Qt::ApplicationActive);
        });
    }
}

NotificationDelegate* NotificationDelegate::installShared()
{
    static QPointer<NotificationDelegate> delegate;
    if (!delegate)
        delegate = new NotificationDelegate(DesktopNotifications::shared(), std::make_shared<SystemDesktopOpener>(),
                                            QCoreApplication::instance());
    return delegate;
}

void NotificationDelegate::waitForOpenings()
{
    m_openings.waitForDone();
}

void NotificationDelegate::actionInvoked(uint id, const QString& actionKey)
{
    if (actionKey != u"default")
        return;
    const std::optional<QString> target = m_notifications->takeTarget(id);
    if (!target)
        return;
    // Opening may wait for the file manager: never on the main thread.
    m_openings.start([opener = m_opener, target = *target] { openNotificationTarget(target, *opener); });
}

void NotificationDelegate::notificationClosed(uint id, uint)
{
    m_notifications->forget(id);
}

// ---- the executor ----

NodeOutput NotificationActionExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    NotificationContent content;
    content.title = rendered(node, QStringLiteral("title"), QStringLiteral("Ferrowisps"), input);
    content.body = rendered(node, QStringLiteral("body"), QString(), input);
    content.actionURL = rendered(node, QStringLiteral("actionURL"), QString(), input);
    content.forceDisplay = nodeconfig::flag(node.config, QStringLiteral("forceDisplay")).value_or(true);

    Payload output {
        { QStringLiteral("title"), PayloadValue::string(content.title) },
        { QStringLiteral("body"), PayloadValue::string(content.body) },
    };
    if (m_prober->status(PermissionKind::notifications) == PermissionStatus::denied) {
        output.data.insert(QStringLiteral("notified"), PayloadValue::boolean(false));
        output.data.insert(QStringLiteral("error"), PayloadValue::string(QStringLiteral("permission_denied: notifications")));
        return NodeOutput::payload(output);
    }
    const auto posted = m_notifications->post(content);
    if (!posted)
        throw SystemActionError(posted.error());
    output.data.insert(QStringLiteral("notified"), PayloadValue::boolean(true));
    return NodeOutput::payload(output);
}
