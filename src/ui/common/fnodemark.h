#pragma once

#include "ui/common/uiclock.h"

#include <QUuid>
#include <QWidget>

#include <optional>

// The logo mark as a view. While it pulses a glow runs along the zigzag from
// the left end to the right, again and again; when pulsing stops during the
// first wave, that wave finishes before the mark rests.
class FNodeMark : public QWidget {
    Q_OBJECT
public:
    FNodeMark(double height, bool pulsing, UiClock clock, QWidget* parent = nullptr);

    double markHeight() const { return m_height; }
    bool pulsing() const { return m_pulsing; }
    void setPulsing(bool pulsing);

    // True while the glow animates (pulsing, or finishing its wave).
    bool holding() const { return m_holding; }
    // True while frames are being drawn: holding, and shown on screen.
    bool animating() const { return m_animating; }

    // The glow is a slow ornament: 30 frames a second keep its wave smooth at
    // half the drawing of the display's rate.
    static constexpr double kFrameSeconds = 1.0 / 30.0;

    // Seconds into the current pulse run; none while the mark rests.
    std::optional<double> elapsed() const;

    ~FNodeMark() override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void beginPulse();
    void endPulse();
    void updateFrameTimer();
    void scheduleFrame();

    double m_height;
    bool m_pulsing;
    UiClock m_clock;
    std::optional<double> m_pulseStart;
    bool m_holding = false;
    bool m_shownOnce = false;
    bool m_visible = false;
    bool m_animating = false;
    QUuid m_holdTask = QUuid::createUuid();
    QUuid m_frameTask = QUuid::createUuid();
};
