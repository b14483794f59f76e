#include "ui/canvas/keyedanimations.h"

#include <QEasingCurve>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

KeyedAnimations::KeyedAnimations(std::function<void()> changed) : m_changed(std::move(changed)) {}

KeyedAnimations::~KeyedAnimations()
{
    // The drivers are children; stopping first keeps their signals from
    // reaching a half-destroyed holder.
    for (Entry& entry : m_entries) {
        entry.driver->disconnect(this);
        entry.animation->disconnect(this);
        entry.driver->stop();
    }
}

QVariantAnimation* KeyedAnimations::add(const QString& key, const QString& keyPath,
                                        std::unique_ptr<QVariantAnimation> animation, Options options)
{
    remove(key);
    Entry entry;
    entry.keyPath = keyPath;
    entry.options = options;
    entry.order = m_nextOrder++;
    entry.animation = animation.release();
    entry.delayMs = static_cast<int>(std::lround(std::max(0.0, options.delaySeconds) * 1000));
    const int lingerMs = static_cast<int>(std::lround(std::max(0.0, options.lingerSeconds) * 1000));
    if (entry.delayMs > 0 || (lingerMs > 0 && !options.kept)) {
        auto* group = new QSequentialAnimationGroup(this);
        if (entry.delayMs > 0)
            group->addPause(entry.delayMs);
        group->addAnimation(entry.animation);
        if (lingerMs > 0 && !options.kept)
            group->addPause(lingerMs);
        entry.driver = group;
    } else {
        entry.animation->setParent(this);
        entry.driver = entry.animation;
    }
    QObject::connect(entry.animation, &QVariantAnimation::valueChanged, this, [this] { notify(); });
    QAbstractAnimation* driver = entry.driver;
    QObject::connect(driver, &QAbstractAnimation::finished, this, [this, key, driver] { ended(key, driver); });
    m_entries.insert(key, entry);
    driver->start();
    notify();
    return entry.animation;
}

void KeyedAnimations::ended(const QString& key, QAbstractAnimation* driver)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it->driver != driver || it->options.kept)
        return;
    Entry entry = *it;
    m_entries.erase(it);
    // Deleting an animation inside its own finished signal is not safe.
    entry.driver->disconnect(this);
    entry.animation->disconnect(this);
    entry.driver->deleteLater();
    if (entry.options.ended)
        entry.options.ended();
    notify();
}

void KeyedAnimations::discard(Entry& entry)
{
    entry.driver->disconnect(this);
    entry.animation->disconnect(this);
    entry.driver->stop();
    entry.driver->deleteLater();
}

void KeyedAnimations::remove(const QString& key)
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end())
        return;
    Entry entry = *it;
    m_entries.erase(it);
    discard(entry);
    notify();
}

void KeyedAnimations::remove(const QStringList& keys)
{
    for (const QString& key : keys)
        remove(key);
}

void KeyedAnimations::removeAll()
{
    if (m_entries.isEmpty())
        return;
    for (Entry& entry : m_entries)
        discard(entry);
    m_entries.clear();
    notify();
}

QStringList KeyedAnimations::keys() const
{
    QStringList keys = m_entries.keys();
    keys.sort();
    return keys;
}

QVariantAnimation* KeyedAnimations::animation(const QString& key) const
{
    const auto it = m_entries.constFind(key);
    return it == m_entries.cend() ? nullptr : it->animation;
}

std::optional<QVariant> KeyedAnimations::value(const QString& keyPath) const
{
    const Entry* newest = nullptr;
    std::optional<QVariant> shown;
    for (const Entry& entry : m_entries) {
        if (entry.keyPath != keyPath || (newest && newest->order > entry.order))
            continue;
        std::optional<QVariant> value;
        if (entry.delayMs > 0 && entry.driver->currentTime() < entry.delayMs) {
            if (entry.options.holdsBeforeStart)
                value = entry.animation->keyValueAt(0).isValid() ? entry.animation->keyValueAt(0)
                                                                  : entry.animation->startValue();
        } else {
            value = entry.animation->currentValue();
        }
        if (value) {
            newest = &entry;
            shown = value;
        }
    }
    return shown;
}

void KeyedAnimations::setTime(int milliseconds)
{
    const QStringList keys = m_entries.keys();
    for (const QString& key : keys) {
        const auto it = m_entries.constFind(key);
        if (it == m_entries.cend())
            continue;
        QAbstractAnimation* driver = it->driver;
        const int total = driver->totalDuration();
        driver->setCurrentTime(total < 0 ? milliseconds : std::min(milliseconds, total));
        if (total >= 0 && milliseconds >= total)
            ended(key, driver);
    }
    notify();
}

bool KeyedAnimations::isRunning() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry& entry) {
        return entry.driver->state() == QAbstractAnimation::Running;
    });
}

void KeyedAnimations::notify() const
{
    if (m_changed)
        m_changed();
}

EffectLayer::EffectLayer(std::function<void()> changed) : animations(std::move(changed)) {}

namespace {

double numberOr(const std::optional<QVariant>& value, double fallback)
{
    return value ? value->toDouble() : fallback;
}

} // namespace

double EffectLayer::presentedShadowOpacity() const
{
    return numberOr(animations.value(QStringLiteral("shadowOpacity")), model.shadowOpacity);
}

QColor EffectLayer::presentedBorderColor() const
{
    const auto value = animations.value(QStringLiteral("borderColor"));
    return value ? value->value<QColor>() : model.borderColor;
}

double EffectLayer::presentedBorderWidth() const
{
    return numberOr(animations.value(QStringLiteral("borderWidth")), model.borderWidth);
}

double EffectLayer::presentedPositionX() const
{
    return numberOr(animations.value(QStringLiteral("position.x")), model.positionX);
}

double EffectLayer::presentedOpacity() const
{
    return numberOr(animations.value(QStringLiteral("opacity")), model.opacity);
}

double EffectLayer::presentedScale() const
{
    return numberOr(animations.value(QStringLiteral("transform.scale")), 1.0);
}

double EffectLayer::presentedTranslationY() const
{
    return numberOr(animations.value(QStringLiteral("transform.translation.y")), 0.0);
}

double EffectLayer::presentedAdditiveX() const
{
    return numberOr(animations.value(QStringLiteral("position.x+")), 0.0);
}

double SpringEasing::progress(double t) const
{
    const double omega = std::sqrt(stiffness);
    const double zeta = damping / (2 * omega);
    if (zeta < 1) {
        const double omegaD = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * t) * (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
    }
    // Critically damped or over: the critically damped form is close enough
    // for the springs the canvas uses, which are all under-damped.
    return 1 - std::exp(-omega * t) * (1 + omega * t);
}

double SpringEasing::settlingDuration() const
{
    const double omega = std::sqrt(stiffness);
    const double zeta = std::min(damping / (2 * omega), 0.999);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    const double amplitude = std::sqrt(1 + std::pow(zeta * omega / omegaD, 2));
    // The envelope of the oscillation falls below 0.1 % of the distance.
    return std::log(amplitude / 0.001) / (zeta * omega);
}

namespace {

// Custom easing types are plain function pointers, so each spring the canvas
// uses gets one of its own.
template <int Stiffness, int Damping>
qreal springEasing(qreal fraction)
{
    const SpringEasing spring{Stiffness, Damping};
    if (fraction >= 1)
        return 1;
    return spring.progress(fraction * spring.settlingDuration());
}

} // namespace

QEasingCurve SpringEasing::easing() const
{
    QEasingCurve curve;
    if (stiffness == 170 && damping == 15)
        curve.setCustomType(&springEasing<170, 15>);
    else if (stiffness == 200 && damping == 20)
        curve.setCustomType(&springEasing<200, 20>);
    else
        curve = QEasingCurve(QEasingCurve::OutBack);
    return curve;
}
