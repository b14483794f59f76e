#pragma once

#include "catalog/nodetypedefinition.h"
#include "ui/common/uiclock.h"

#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class ReduceMotionProvider;

// The empty screen's motion as pure functions of the time, so every frame is
// computed afresh and a test can ask for any instant.
namespace EmptyStateMotion {

struct CardMotion {
    double offsetX = 0;
    double offsetY = 0;
    double angle = 0;  // radians
    double scale = 1;
    double glowOpacity = 0;
    double glowRadius = 0;
};

// `spinStart` is the start of the card's spin, when it has one.
CardMotion cardMotion(NodeCategory category, int index, double time, bool reduceMotion, bool hovered,
                      std::optional<double> spinStart);
// The reel strip's vertical offset at `progress` (0…1) for `cells` cells of
// 34 px: the first cell shows at 0, the last at 1, with a cubic ease-out.
double reelOffset(double progress, int cells);
double reelBlur(double progress);

struct Particle {
    QPointF offset;
    double size = 0;
    double opacity = 0;
};
// The 12 particles of a burst at `progress` (0…1); `seed` varies the layout.
QList<Particle> burstParticles(double progress, double seed);
double burstHash(double x);
// `rect` with a card-sized (190 × 108, radius 10) hole in its middle, for an
// odd-even fill.
QPainterPath cardPunchOut(const QRectF& rect);

}  // namespace EmptyStateMotion

// The first-run screen of an empty library: a headline, one button that
// makes the first flow, and a playful demo flow of three node cards whose
// slot-machine reels spin when the pointer passes over them; three equal
// emoji are a jackpot. Painted in one widget; the frame timer runs only while
// the screen is shown, motion is allowed and someone is about: a few seconds
// after the pointer last moved over it the cards slow to a stop where they
// are, and the next movement carries them on from there. A screen left
// alone then schedules no frames at all.
class HomeEmptyStateView final : public QWidget {
    Q_OBJECT
public:
    static const QStringList& slotSymbols();
    struct DemoCard {
        QString name;
        NodeCategory category;
        QString symbol;
    };
    static const QList<DemoCard>& demoCards();

    HomeEmptyStateView(ReduceMotionProvider& motion, UiClock clock, std::function<void()> onCreateFlow,
                       std::function<void(const QString&)> onJackpot, QWidget* parent = nullptr);
    ~HomeEmptyStateView() override;

    // A fixed seed for the reels (tests); otherwise the system's generator.
    void setRandomSeed(quint32 seed) { m_random = QRandomGenerator(seed); }

    void handleHover(bool hovering, int index);
    QString pickLandingSymbol(int index);
    std::optional<int> hoveredIndex() const { return m_hovered; }
    const QHash<int, QString>& landed() const { return m_landed; }
    bool isSpinning(int index) const { return m_spins.contains(index); }
    QStringList reelCells(int index) const { return m_spins.value(index).cells; }
    bool isAnimating() const { return m_animating; }
    // The time the cards' motion shows: the clock's, less the time the
    // screen rested.
    double motionTime() const { return m_motionTime; }
    // Seconds of motion after the pointer last moved, and the slowing down
    // that ends it.
    static constexpr double kMotionAfterActivity = 8;
    static constexpr double kSlowDown = 1;
    QPushButton* createButton() const { return m_create; }
    // The rectangle of demo card `index` at rest.
    QRect cardRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Spin {
        double start = 0;
        QStringList cells;
    };
    void checkJackpot();
    void updateTimer();
    // Someone is about: the motion runs on for a while.
    void wake();
    void frame();
    // The part of the screen the cards, their glow and their bursts cover.
    QRect demoArea() const;
    void paintCard(class QPainter& painter, int index, double time);

    ReduceMotionProvider& m_motion;
    UiClock m_clock;
    std::function<void()> m_onCreateFlow;
    std::function<void(const QString&)> m_onJackpot;
    QPushButton* m_create;
    QRandomGenerator m_random = QRandomGenerator::securelySeeded();
    std::optional<int> m_hovered;
    QHash<int, Spin> m_spins;
    QHash<int, QString> m_landed;
    QList<QUuid> m_landingTimers{QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid()};
    const QUuid m_resetTimer = QUuid::createUuid();
    const QUuid m_frameTimer = QUuid::createUuid();
    bool m_animating = false;
    double m_motionTime = 0;
    double m_lastFrame = 0;
    double m_restAt = 0;
};
