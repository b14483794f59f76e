#include "engine/notificationcenter.h"

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo, QObject* sender)
{
    emit posted(name, userInfo, sender);
}
