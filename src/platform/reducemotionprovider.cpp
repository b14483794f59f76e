#include "platform/reducemotionprovider.h"

#include "platform/portalsettings.h"

namespace {

const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

// Reduce only on a plain "false": a missing or unreadable answer reduces nothing.
bool reducesFor(const QVariant& value)
{
    return value.userType() == QMetaType::Bool && !value.toBool();
}

}  // namespace

PortalReduceMotionProvider::PortalReduceMotionProvider(const QString& service, QObject* parent)
    : ReduceMotionProvider(parent), m_service(service)
{
    PortalSettings::connectChanges(m_service, this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    refresh();
}

void PortalReduceMotionProvider::refresh()
{
    const quint64 asked = ++m_answersSeen;
    const std::optional<QVariant> value =
        PortalSettings::read(m_service, interfaceGroup, animationsKey, this, [this, asked](const QVariant& late) {
            // A change the portal announced meanwhile is newer than this answer.
            if (asked == m_answersSeen)
                apply(reducesFor(late));
        });
    apply(value && reducesFor(*value));
}

void PortalReduceMotionProvider::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != interfaceGroup || key != animationsKey)
        return;
    ++m_answersSeen;
    apply(reducesFor(PortalSettings::unwrapped(value.variant())));
}

void PortalReduceMotionProvider::apply(bool reduce)
{
    if (reduce == m_reduce)
        return;
    m_reduce = reduce;
    emit reduceMotionChanged(reduce);
}
