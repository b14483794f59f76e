#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// One desktop portal setting followed live: read on refresh() and again on
// every change the portal announces. When the portal is too slow for the
// read's start-up time-out its answer still comes later, but only while
// nothing newer has come meanwhile: a change announced in between wins over
// the late answer, which by then is stale.
class PortalSettingFollower final : public QObject {
    Q_OBJECT
public:
    // `onValue` gets each plain value in turn, or none when a read found no
    // bus, no portal or no such setting.
    using ValueHandler = std::function<void(const std::optional<QVariant>&)>;

    PortalSettingFollower(const QString& service, const QString& group, const QString& key, ValueHandler onValue,
                          QObject* parent = nullptr);

    // Reads the setting now and hands over what came (none while a slow
    // portal has not answered; its answer follows when it comes).
    void refresh();

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    QString m_service;
    QString m_group;
    QString m_key;
    ValueHandler m_onValue;
    // Counts reads and announced changes, so a late answer to a read applies
    // only while nothing newer has come.
    quint64 m_answersSeen = 0;
};
