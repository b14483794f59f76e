#pragma once

#include "ui/common/uiclock.h"

#include <QEasingCurve>
#include <QObject>
#include <QUuid>
#include <QWidget>

class QVariantAnimation;

// The one switch of the "Copied to clipboard" toast. A view that copies text
// for the user puts the text on the clipboard itself and then calls show();
// the toast hides 1.5 s after the last call, so copying again while it is up
// keeps it up without a flicker.
class CopyToastManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
public:
    static inline constexpr double visibleSeconds = 1.5;

    explicit CopyToastManager(UiClock clock, QObject* parent = nullptr);
    ~CopyToastManager() override;

    bool isVisible() const { return m_isVisible; }
    void show();
    // The timer of the toast, which the copy buttons' own marks share.
    TimeoutScheduling& scheduler() const { return *m_clock.scheduler; }

signals:
    void isVisibleChanged(bool visible);

private:
    void setVisible(bool visible);

    UiClock m_clock;
    QUuid m_dismissTask = QUuid::createUuid();
    bool m_isVisible = false;
};

// The toast's motion: a critically damped spring (no overshoot) with a
// response of 0.3 s, x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = 2π / 0.3. It is
// within 0.1 % of rest after 0.45 s, which is the animation's length; the
// curve is scaled to reach exactly 1 there.
namespace ToastSpring {
inline constexpr double responseSeconds = 0.3;
inline constexpr int durationMs = 450;
// The spring's own position after `seconds`, from 0 towards 1.
double position(double seconds);
// position() over durationMs as an easing curve of progress 0…1.
QEasingCurve easingCurve();
}  // namespace ToastSpring

// The capsule at the top of the main window while the manager is on. It takes
// no clicks, so the window underneath keeps receiving them. Each change of the
// manager's switch moves it in from the top edge (or out towards it) with a
// fade, on the toast spring.
class CopyToastOverlay : public QWidget {
    Q_OBJECT
public:
    static inline constexpr int topInset = 46;

    explicit CopyToastOverlay(CopyToastManager& manager, QWidget* parent);

    QSize sizeHint() const override;
    // Places the capsule at the top centre of the parent, inset from its top
    // and lifted by the part of the transition still to go.
    void reposition();

    // 0 hidden above the top edge, 1 resting in place.
    double presence() const { return m_presence; }
    QVariantAnimation* transition() const { return m_transition; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animateTo(double target);

    CopyToastManager& m_manager;
    QVariantAnimation* m_transition;
    double m_presence = 0;
};
