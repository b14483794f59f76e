#pragma once

#include "ui/common/uiclock.h"

#include <QColor>
#include <QList>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QPainter;
class ReduceMotionProvider;

// One burst of confetti: 900 strips drawn from a small generator seeded with
// the burst's number, so the same number always gives the same rain. They
// fall from above the top edge, spin, flutter and fade out towards the
// bottom; the burst is over after 3.2 seconds.
class ConfettiRain {
public:
    static constexpr int kPieceCount = 900;
    static constexpr double kFinishAfter = 3.2;

    struct Piece {
        double xFraction;  // 0…1 of the width
        double delay;      // 0…1.3 s before it shows
        double speed;      // 240…500 points per second downwards at first
        double size;       // 6…11 points wide
        double spinRate;   // 2…6 radians per second, either way
        double spinPhase;  // 0…2π
        int colorIndex;    // i modulo the palette's size
    };

    // The palette holds at least one colour (an empty one gets grey).
    ConfettiRain(quint64 seed, QList<QColor> palette);

    // The pieces of a seed, 900 of them, made once.
    static std::vector<Piece> makePieces(quint64 seed, int paletteSize);

    quint64 seed() const { return m_seed; }
    const QList<QColor>& palette() const { return m_palette; }
    const std::vector<Piece>& pieces() const { return m_pieces; }
    // Draws the frame `elapsed` seconds after the start over `size`; gives
    // how many strips were drawn.
    int paint(QPainter& painter, const QSizeF& size, double elapsed) const;

private:
    quint64 m_seed;
    QList<QColor> m_palette;
    std::vector<Piece> m_pieces;
};

// The confetti over a screen: a trigger number of 1 or more starts a burst
// seeded with it (a newer number replaces a running burst at once; 0 or
// less does nothing), in the given palette or the node categories' colours.
// Takes no mouse events; nothing falls while the desktop asks for reduced
// motion. Frames come about every 16 ms on the clock.
class ConfettiOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFrameSeconds = 0.016;

    ConfettiOverlay(UiClock clock, const ReduceMotionProvider& reduceMotion, QWidget* parent = nullptr);
    ~ConfettiOverlay() override;

    void setTrigger(int trigger, const std::optional<QList<QColor>>& palette = std::nullopt);
    std::optional<int> activeBurst() const { return m_activeBurst; }
    const ConfettiRain* rain() const { return m_rain.get(); }
    // Seconds since the burst started, on the clock.
    double elapsed() const;

    // The node categories' colours in their order, utility left out.
    static const QList<QColor>& defaultPalette();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();
    void finish(int burst);

    UiClock m_clock;
    const ReduceMotionProvider& m_reduceMotion;
    const QUuid m_frameTimer = QUuid::createUuid();
    std::optional<int> m_activeBurst;
    std::unique_ptr<ConfettiRain> m_rain;
    double m_startTime = 0;
};
