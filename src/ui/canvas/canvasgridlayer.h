#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>

// The dot grid behind the cards: a dot every 20 canvas points, a larger one
// where both coordinates are multiples of 100. It lies in the scene, so it
// pans and zooms with the camera, and it paints only the exposed rectangle:
// a canvas of any size costs what is on screen.
class CanvasGridLayer final : public QGraphicsItem {
public:
    static constexpr double kPitch = 20;
    static constexpr double kMajorPitch = 100;
    static constexpr double kMajorRadius = 1.5;
    static constexpr double kMinorRadius = 1.0;
    static constexpr QRectF kFrame{-10000, -10000, 20000, 20000};

    struct Dot {
        QPointF centre;
        bool major = false;
        bool operator==(const Dot&) const = default;
    };

    CanvasGridLayer();

    QColor minorDotColor() const { return m_minorDotColor; }
    QColor majorDotColor() const { return m_majorDotColor; }
    // Both at once, then one repaint.
    void setDotColors(const QColor& minor, const QColor& major);
    // The canvas background under the dots: tiles are drawn opaque on it,
    // which copies instead of blending.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);

    // The dots drawn for a rectangle: from its corner rounded down to the
    // pitch, up to and including its far edges.
    static QList<Dot> dotsIn(const QRectF& rect);
    static bool isMajor(const QPointF& centre);

    // Whether a paint of `rect` at `scale` lays opaque tiles over all of it,
    // so nothing under it shows.
    bool coversOpaquely(const QRectF& rect, double scale) const;

    QRectF boundingRect() const override { return kFrame; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    // A square of `periods` × `periods` periods of the pattern drawn at
    // `scale` pixels per point, starting 10 points before a major dot so that
    // no dot is cut by its edges.
    const QImage& tile(double scale, int periods, bool minorDots, qreal devicePixelRatio);

    QColor m_minorDotColor;
    QColor m_majorDotColor;
    QColor m_backgroundColor;
    QImage m_tile;
    double m_tileScale = 0;
    int m_tilePeriods = 0;
    bool m_tileMinorDots = false;
};
