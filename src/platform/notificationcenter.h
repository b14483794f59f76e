#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

// Application-wide notifications ("ferrowisps.workflowSaved",
// "ferrowisps.workflowRunFinished", ...). Any thread may post; each observer is
// called on the thread of its context object: at once when that is the posting
// thread, otherwise through that thread's event loop, so a poster never waits
// for the main thread.
struct Notification {
    QString name;
    const void* sender = nullptr;  // identity only, never dereferenced
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // `name` empty observes every notification. The observer ends with its
    // context object or with removeObserver.
    Token addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(Token token);

    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Observer {
        Token token;
        QString name;
        QPointer<QObject> context;
        Handler handler;
    };

    QMutex m_mutex;
    std::vector<Observer> m_observers;
    Token m_nextToken = 1;
};

namespace Notifications {
inline const QString workflowSaved = QStringLiteral("ferrowisps.workflowSaved");
inline const QString workflowRunStarted = QStringLiteral("ferrowisps.workflowRunStarted");
inline const QString workflowRunFinished = QStringLiteral("ferrowisps.workflowRunFinished");
inline const QString openSettings = QStringLiteral("ferrowisps.openSettings");
}  // namespace Notifications
