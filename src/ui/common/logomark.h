#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>

class QPainter;

// The mark behind every form of the logo: five coloured squares with softly
// rounded corners joined by four links into a zigzag, in a box 64 × 43 units
// (origin top left, y down). Drawings map a mark point (x, y) to (x·s, y·s).
namespace LogoMark {

inline constexpr double boxWidth = 64;
inline constexpr double boxHeight = 43;
inline constexpr double squareSide = 14;
inline constexpr double cornerRadius = 4.2;
inline constexpr double linkWidth = 2.4;
inline constexpr double period = 1.5;      // seconds
inline constexpr double stagger = 0.12;    // of a period, per pulse-order step
inline constexpr double glowThreshold = 0.01;

struct Node {
    QPointF topLeft;
    QColor color;
    int pulseOrder;
    QPointF centre() const { return topLeft + QPointF(squareSide / 2, squareSide / 2); }
    QRectF square() const { return QRectF(topLeft, QSizeF(squareSide, squareSide)); }
};

// In drawing order; later squares cover the glows of earlier ones.
const std::array<Node, 5>& nodes();
// Pairs of indices into nodes(), in drawing order.
const std::array<std::pair<int, int>, 4>& links();
QColor linkColor();

// The time from the start of a pulse run until the last node of the first
// wave is dark again: (largest order × stagger + 0.5) × period = 1.47 s.
double cycleDuration();

// A node's glow intensity `elapsed` seconds into a pulse run:
// max(0, sin(2π(e/period − stagger·order)))^1.5.
double intensity(double elapsed, int pulseOrder);

// What one node's glow looks like at an intensity, in mark units; none at or
// below the threshold (no glow and no flash then).
struct Glow {
    double outset;       // 0.4 × side × I
    double blurRadius;   // 2.5·I + 1.5
    double opacity;      // 0.6·I
    double flashOpacity; // 0.3·I
};
std::optional<Glow> glowFor(double intensity);

// The full mark (links, glows, squares, gloss, rim, flash) filling `height`
// pixels, its top-left corner at `origin`. Without `elapsed` the mark rests.
void draw(QPainter& painter, const QPointF& origin, double height, std::optional<double> elapsed);

// How many glow images have been blurred so far. A running mark blurs each
// node's glow once per intensity step and size, then reuses the images.
int glowBlurCount();

// Flat forms for the tray: black shapes (a template the tray may tint), or the
// nodes in their colours with links in `linkTint`; `scale` points per unit.
void drawFlat(QPainter& painter, double scale);
void drawColoredFlat(QPainter& painter, double scale, const QColor& linkTint);

}  // namespace LogoMark
