#pragma once

#include "ui/canvas/connectionshapelayer.h"

#include <QGraphicsObject>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QRegion>
#include <QTransform>

// The layer under the cards that draws the canvas's connections, its
// children, as pictures. Each connection stroked on the view costs a span
// per pixel of its antialiased edge, and the raster engine hands every batch
// of more than about 96 spans to the global thread pool and waits: on a large
// flow a frame was mostly those hand-offs. Here the connections are drawn
// into images the size of the viewport, in horizontal bands on the global
// pool's threads (where the raster engine fills spans in place), and the view
// keeps one image of the curves and, per step of the dashes' movement, one of
// the curves with that step's dashes over them: a frame draws only the latter.
//
// The curves' image is kept between frames: a pan by whole device pixels
// scrolls it and draws only the strip that came into view; a connection that
// changes (moved, restyled, lit, pulsing, added or removed) marks the scene
// rectangle it covered before and after, and only that is drawn again, with
// every connection crossing it in stacking order, so the pixels are those of
// a full drawing. A new scale, device pixel ratio or sub-pixel offset draws
// all of it.
//
// The moving dashes are periodic: the dash period is cut into one step per
// device pixel (fewer where the pictures would take too much memory), and
// each step's picture is kept like the curves' and drawn only the first time
// it shows. A still canvas then cycles through pictures it already has, and
// each step repaints only the parts of the view the dashes cross.
class ConnectionRasterLayer final : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ConnectionRasterLayer(QGraphicsItem* parent = nullptr);
    ~ConnectionRasterLayer() override;

    // Something a connection drew changed within `sceneRect`.
    void markDirty(const QRectF& sceneRect);
    // The next frame draws everything again.
    void invalidate();
    // Off: every connection is stroked straight onto the view each frame,
    // the curves first and the dashes over them (the reference the tests
    // compare with).
    void setCachingEnabled(bool enabled);
    bool isCachingEnabled() const { return m_caching; }
    // Device pixels drawn into the curves' image and into the dashes' images
    // by the last frame (tests).
    qint64 lastDrawnPixels() const { return m_lastDrawnPixels; }
    qint64 lastDrawnDashPixels() const { return m_lastDrawnDashPixels; }
    // The steps of the dash period the last frame cut it into, and the step
    // it showed.
    int dashSteps() const { return m_steps; }
    int shownDashStep() const { return m_step; }
    // The view rectangles the last dash step asked to repaint.
    QRegion lastDashRepaint() const { return m_lastDashRepaint; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    struct Entry;
    struct Outline;
    // A kept drawing: the image, what it was drawn under and which of its
    // pixels are current.
    struct Picture {
        QImage image;
        QTransform toDevice;
        QRegion valid;
    };
    void prepare(Picture& picture, const QTransform& toDevice, const QSize& size);
    // Draws `parts` of the entries over `region` of the picture, on
    // transparency or on a copy of `under`'s pixels there.
    void render(Picture& picture, const QRegion& region, const QList<Entry>& entries, ConnectionParts parts,
                const QImage* under = nullptr);
    void dashTick();

    bool m_caching = true;
    Picture m_curves;
    QList<Picture> m_dashes;      // the curves and one step's dashes, per step of the dash period
    int m_steps = 0;
    int m_step = -1;
    QList<QRectF> m_dirty;        // scene rectangles changed since the last frame
    QRegion m_dashArea;           // device pixels the dashes cross, for m_dashAreaTransform
    QTransform m_dashAreaTransform;
    bool m_dashAreaStale = true;
    qreal m_devicePixelRatio = 1;
    QRegion m_lastDashRepaint;
    qint64 m_lastDrawnPixels = 0;
    qint64 m_lastDrawnDashPixels = 0;
    QMetaObject::Connection m_dashClock;
    QHash<const QGraphicsItem*, Outline> m_outlines;  // the connections' dashes last drawn, kept for a pan
};
