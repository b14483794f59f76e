#pragma once

#include <QGraphicsObject>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QRegion>
#include <QTransform>

#include <optional>

// The layer under the cards that draws the canvas's connections, its
// children, as one picture. Each connection stroked on the view costs a
// span per pixel of its antialiased edge, and the raster engine hands every
// batch of more than about 96 spans to the global thread pool and waits:
// on a large flow a frame was mostly those hand-offs. Here the connections
// are drawn into an image the size of the viewport, in horizontal bands on
// the global pool's threads (where the raster engine fills spans in place),
// and the view gets one image.
//
// The image is kept between frames: a pan by whole device pixels scrolls
// it and draws only the strip that came into view; a connection that
// changes (moved, restyled, lit, pulsing, added or removed) marks the scene
// rectangle it covered before and after, and only that is drawn again, with
// every connection crossing it in stacking order, so the pixels are those of
// a full drawing. A new scale, device pixel ratio, sub-pixel offset or dash
// phase draws all of it.
class ConnectionRasterLayer final : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ConnectionRasterLayer(QGraphicsItem* parent = nullptr);
    ~ConnectionRasterLayer() override;

    // Something a connection drew changed within `sceneRect`.
    void markDirty(const QRectF& sceneRect);
    // The next frame draws everything again.
    void invalidate();
    // Off: every connection is stroked straight onto the view each frame, as
    // each did on its own (the reference the tests compare with).
    void setCachingEnabled(bool enabled);
    bool isCachingEnabled() const { return m_caching; }
    // Device pixels drawn into the image by the last frame (tests).
    qint64 lastDrawnPixels() const { return m_lastDrawnPixels; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Entry;
    void render(const QRegion& region, const QList<Entry>& entries);
    void scroll(int dx, int dy);

    bool m_caching = true;
    QImage m_image;
    QTransform m_toDevice;        // scene to image pixels, for what the image holds
    std::optional<double> m_dashOffset;
    QRegion m_valid;              // image pixels that hold a current drawing
    QList<QRectF> m_dirty;        // scene rectangles changed since the last frame
    qint64 m_lastDrawnPixels = 0;
    QMetaObject::Connection m_dashClock;
};
