#include "platform/portalsettingfollower.h"

#include "platform/portalsettings.h"

PortalSettingFollower::PortalSettingFollower(const QString& service, const QString& group, const QString& key,
                                             ValueHandler onValue, QObject* parent)
    : QObject(parent), m_service(service), m_group(group), m_key(key), m_onValue(std::move(onValue))
{
    PortalSettings::connectChanges(m_service, this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalSettingFollower::refresh()
{
    const quint64 asked = ++m_answersSeen;
    const std::optional<QVariant> value =
        PortalSettings::read(m_service, m_group, m_key, this, [this, asked](const QVariant& late) {
            // A change the portal announced meanwhile is newer than this answer.
            if (asked == m_answersSeen)
                m_onValue(late);
        });
    m_onValue(value);
}

void PortalSettingFollower::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != m_group || key != m_key)
        return;
    ++m_answersSeen;
    m_onValue(PortalSettings::unwrapped(value.variant()));
}
