#include "platform/reducemotionprovider.h"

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
    : ReduceMotionProvider(parent),
      m_setting(service, interfaceGroup, animationsKey,
                [this](const std::optional<QVariant>& value) { apply(value && reducesFor(*value)); }, this)
{
    refresh();
}

void PortalReduceMotionProvider::refresh()
{
    m_setting.refresh();
}

void PortalReduceMotionProvider::apply(bool reduce)
{
    if (reduce == m_reduce)
        return;
    m_reduce = reduce;
    emit reduceMotionChanged(reduce);
}
