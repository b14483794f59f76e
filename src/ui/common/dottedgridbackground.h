#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QSizeF>
#include <QWidget>

// The canvas's look behind screens that are not the canvas (the flow library,
// the tray popup): a solid background with a grid of dots and a heavier dot
// at every major grid point, in the canvas palette of the current appearance.
// Mouse events pass through it to the widgets around it.
class DottedGridBackground final : public QWidget {
public:
    struct Dot {
        QPointF center;
        double radius = 0;
        bool isMajor = false;
        bool operator==(const Dot&) const = default;
    };
    struct Colors {
        QColor background;
        QColor minorDot;
        QColor majorDot;
    };

    DottedGridBackground(double minorSpacing = 20, double majorSpacing = 100, double minorDotRadius = 1.0,
                         double majorDotRadius = 1.5, QWidget* parent = nullptr);

    // Light or dark: the environment's colour scheme, told by the screen
    // that shows the background.
    void setDark(bool dark);
    bool isDark() const { return m_dark; }

    // The dots of an area of `size`: a walk from 0 in steps of the minor
    // spacing while the coordinate is within the size, on both axes. None
    // for a spacing that is zero, negative or not finite, which would never
    // end the walk.
    static QList<Dot> dots(const QSizeF& size, double minorSpacing, double majorSpacing, double minorDotRadius,
                           double majorDotRadius);
    static Colors colors(bool dark);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_minorSpacing;
    double m_majorSpacing;
    double m_minorDotRadius;
    double m_majorDotRadius;
    bool m_dark = true;
    // The whole background as last drawn: a repaint copies its part from
    // here. A run's start or end repaints large parts of the library, and
    // drawing thousands of smoothed dots each time held the main thread for
    // milliseconds. Drawn again when the size, the pixel ratio or the
    // appearance changes.
    QPixmap m_drawn;
    bool m_drawnDark = true;
};
