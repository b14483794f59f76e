#pragma once

#include "platform/portalsettingfollower.h"

#include <QObject>
#include <QString>

// Whether the desktop asks for reduced motion. Qt 6.4 has no such setting, so
// it comes from the desktop portal's "org.gnome.desktop.interface" /
// "enable-animations" (false means reduce), followed live; no answer means no
// reduction. Repeating and per-frame animations stop while it is on.
class ReduceMotionProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ReduceMotionProvider() override = default;

    virtual bool reduceMotion() const = 0;

signals:
    // Emitted only when the answer changes.
    void reduceMotionChanged(bool reduce);
};

class PortalReduceMotionProvider final : public ReduceMotionProvider {
    Q_OBJECT
public:
    explicit PortalReduceMotionProvider(const QString& service = QStringLiteral("org.freedesktop.portal.Desktop"),
                                        QObject* parent = nullptr);

    bool reduceMotion() const override { return m_reduce; }
    void refresh();

private:
    void apply(bool reduce);

    bool m_reduce = false;
    PortalSettingFollower m_setting;
};

// A provider whose answer a test sets by hand.
class FixedReduceMotionProvider final : public ReduceMotionProvider {
    Q_OBJECT
public:
    explicit FixedReduceMotionProvider(bool reduce = false, QObject* parent = nullptr)
        : ReduceMotionProvider(parent), m_reduce(reduce) {}
    bool reduceMotion() const override { return m_reduce; }
    void setReduceMotion(bool reduce)
    {
        if (reduce == m_reduce)
            return;
        m_reduce = reduce;
        emit reduceMotionChanged(reduce);
    }

private:
    bool m_reduce;
};
