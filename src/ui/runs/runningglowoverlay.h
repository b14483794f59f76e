#pragma once

#include <QWidget>

class QVariantAnimation;
class ReduceMotionProvider;

// A blue outline over a running item's rounded border that breathes slowly
// (2.75 s each way) with a soft glow, or stays steady when motion is reduced.
// A child of the item that follows its size and takes no clicks or hovers.
// It breathes only while some of it is on screen: hidden, or scrolled out of
// its viewport, it rests at the faint end and starts afresh from there when
// it is drawn again.
class RunningGlowOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHalfCycleMs = 2750;
    // The steps the breath is drawn in each way: about two levels of the
    // outline's 8-bit alpha apart, finer than the eye tells in a slow breath,
    // so a half cycle draws this many frames rather than one each display
    // frame.
    static constexpr int kBreathSteps = 48;

    RunningGlowOverlay(QWidget* host, double cornerRadius, ReduceMotionProvider& motion);

    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // 0 at the faint end, 1 at the bright end.
    double breathing() const { return m_breathing; }
    QVariantAnimation* animation() const { return m_animation; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();
    void followScreen();
    bool isBreathing() const;
    static int breathStep(double breathing);

    double m_cornerRadius;
    ReduceMotionProvider& m_motion;
    QVariantAnimation* m_animation;
    bool m_running = false;
    double m_breathing = 0;
};
