#include "platform/notificationcenter.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler)
{
    QMutexLocker lock(&m_mutex);
    const Token token = m_nextToken++;
    m_observers.push_back(Observer{token, name, context, std::move(handler)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    QMutexLocker lock(&m_mutex);
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo)
{
    std::vector<Observer> targets;
    {
        QMutexLocker lock(&m_mutex);
        std::erase_if(m_observers, [](const Observer& o) { return o.context.isNull(); });
        for (const Observer& o : m_observers) {
            if (o.name.isEmpty() || o.name == name)
                targets.push_back(o);
        }
    }
    // Handlers run outside the lock, so they may add or remove observers.
    const Notification notification{name, sender, userInfo};
    for (const Observer& o : targets) {
        QObject* context = o.context.data();
        if (!context)
            continue;
        if (context->thread() == QThread::currentThread()) {
            o.handler(notification);
        } else {
            QMetaObject::invokeMethod(context, [handler = o.handler, notification] { handler(notification); },
                                      Qt::QueuedConnection);
        }
    }
}
