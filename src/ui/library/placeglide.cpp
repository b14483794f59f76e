#include "ui/library/placeglide.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>

void PlaceGlide::begin(QHash<QString, QRect> standing)
{
    m_from = std::move(standing);
    m_start = m_from.isEmpty() ? std::nullopt : std::optional<double>(m_now());
}

void PlaceGlide::aimAt(const QHash<QString, QRect>& places)
{
    for (auto it = m_from.begin(); it != m_from.end();) {
        const auto place = places.constFind(it.key());
        it = place == places.cend() || place->topLeft() == it->topLeft() ? m_from.erase(it) : std::next(it);
    }
    if (m_from.isEmpty())
        m_start.reset();
}

bool PlaceGlide::isGliding() const
{
    return m_start && m_now() < *m_start + kSeconds;
}

QRect PlaceGlide::at(const QString& key, const QRect& target) const
{
    if (!isGliding())
        return target;
    const auto from = m_from.constFind(key);
    if (from == m_from.cend() || *from == target)
        return target;
    const double t = std::clamp((m_now() - *m_start) / kSeconds, 0.0, 1.0);
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    const auto mix = [eased](int a, int b) { return int(std::lround(a + (b - a) * eased)); };
    return QRect(QPoint(mix(from->x(), target.x()), mix(from->y(), target.y())), target.size());
}
