#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Application-wide notifications by name ("ferrowisps.workflowRunFinished"
// …). Posting may happen on any thread; the signal is emitted on the posting
// thread, so receivers on the main thread get it queued.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {}, QObject* sender = nullptr);

signals:
    void posted(const QString& name, const QVariantMap& userInfo, QObject* sender);
};
