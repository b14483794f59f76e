#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QPalette;

// A widget that paints only a rounded rectangle: the capsule, chip or card
// behind other widgets. Its colours are worked out from its own palette at
// every paint, so a switch between light and dark redraws it as it is.
class RoundedFill final : public QWidget {
public:
    using Look = std::function<QColor(const QPalette&)>;
    // A corner radius below 0 makes a capsule (half the height round).
    static constexpr double kCapsule = -1;

    // With an outline, a 1-pixel line runs along the edge and the fill sits
    // inside it.
    RoundedFill(double radius, Look fill, Look outline = {}, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_radius;
    Look m_fill;
    Look m_outline;
};
