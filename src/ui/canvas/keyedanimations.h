#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>

class QAbstractAnimation;
class QEasingCurve;

// The running effects of one canvas item, each under a fixed text key, so a
// later state removes exactly the effects it means to end. Every key holds one
// QVariantAnimation over one animated property ("shadowOpacity",
// "position.x" …); adding under a key that is present replaces the earlier
// animation. The item reads the presented value of a property here and falls
// back to its own model value when no animation shows one.
//
// An animation may begin after a delay (showing nothing, or its first value
// with `holdsBeforeStart`), and may be kept after it ends (showing its last
// value until removed); one that is not kept removes itself when it ends, or
// `lingerSeconds` later (showing its last value until then), and then runs
// `ended`. The animation clock moves all of it, so setTime() drives the
// clean-ups as it drives the values.
class KeyedAnimations final : public QObject {
public:
    struct Options {
        double delaySeconds = 0;
        bool kept = false;
        bool holdsBeforeStart = false;
        double lingerSeconds = 0;
        // Runs when the animation removes itself at its end; not when it is
        // removed or replaced before.
        std::function<void()> ended;
    };

    // `changed` runs whenever a presented value may have changed (the item
    // repaints).
    explicit KeyedAnimations(std::function<void()> changed = {});
    ~KeyedAnimations() override;

    // Takes ownership and starts the animation.
    QVariantAnimation* add(const QString& key, const QString& keyPath, std::unique_ptr<QVariantAnimation> animation,
                           Options options);
    QVariantAnimation* add(const QString& key, const QString& keyPath, std::unique_ptr<QVariantAnimation> animation)
    {
        return add(key, keyPath, std::move(animation), Options{});
    }
    void remove(const QString& key);
    void remove(const QStringList& keys);
    void removeAll();

    bool contains(const QString& key) const { return m_entries.contains(key); }
    // Whether an animation is under way (a kept one that has ended shows its
    // last value and no longer moves): the item repaints at every frame.
    bool isRunning() const;
    QStringList keys() const;
    QVariantAnimation* animation(const QString& key) const;

    // The value the property shows now: of the most recently added animation
    // on it that shows one. None when no animation shows the property.
    std::optional<QVariant> value(const QString& keyPath) const;

    // Puts every animation's clock `milliseconds` after its addition (its
    // delay included); an animation that is not kept and has ended is removed.
    // For tests and still frames; the real clock moves them otherwise.
    void setTime(int milliseconds);

private:
    struct Entry {
        QString keyPath;
        QVariantAnimation* animation = nullptr;
        QAbstractAnimation* driver = nullptr;  // the animation, or a group with its delay
        int delayMs = 0;
        Options options;
        quint64 order = 0;
    };
    void discard(Entry& entry);
    void ended(const QString& key, QAbstractAnimation* driver);
    void notify() const;

    std::function<void()> m_changed;
    QHash<QString, Entry> m_entries;
    quint64 m_nextOrder = 0;
};

// The model values of one layer that the run effects set, and what the layer
// presents now once its keyed animations are taken into account. Items keep one
// and paint from the presented values.
class EffectLayer {
public:
    struct Model {
        QColor shadowColor = QColor(0, 0, 0);
        double shadowRadius = 4;
        double shadowOpacity = 0.2;
        QPointF shadowOffset = QPointF(0, 2);
        double borderWidth = 0;
        QColor borderColor = QColor(0, 0, 0, 0);
        double cornerRadius = 8;
        double positionX = 0;
        double opacity = 1;
    };

    explicit EffectLayer(std::function<void()> changed = {});

    Model model;
    KeyedAnimations animations;

    double presentedShadowOpacity() const;
    QColor presentedBorderColor() const;
    double presentedBorderWidth() const;
    double presentedPositionX() const;
    double presentedOpacity() const;
    double presentedScale() const;
    double presentedTranslationY() const;
    // Additive x offsets (the preview shake), 0 without one.
    double presentedAdditiveX() const;
};

// Easing curves for springs of unit mass released from rest: the curve maps
// the fraction of the settling time to the fraction of the distance covered
// (overshooting above 1 where the spring does).
struct SpringEasing {
    double stiffness = 0;
    double damping = 0;
    // Seconds until the spring stays within 0.1 % of its target.
    double settlingDuration() const;
    double progress(double seconds) const;
    QEasingCurve easing() const;
};
