#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;
class QTransform;

// The soft glow around a node card: rings of falling alpha around the rounded
// card, the nearest stand-in for a blurred layer shadow.
//
// A run effect animates the glow's opacity, so a glowing card is painted
// again at every frame of the display while runs come in. Its rings are many
// antialiased strokes, far dearer than one image: `paintCached` makes the
// rings at full opacity once per look (size, corners, colour, reach and the
// painter's scale), keeps them in the process's pixmap cache, and paints
// them at the opacity of the frame. Ring alpha grows linearly with the
// opacity, so the image at a lower opacity is the rings drawn at it.
namespace CardGlow {

struct Look {
    QSizeF size;
    double cornerRadius = 0;
    QColor color;
    double radius = 0;  // how far the rings reach outside the card
};

// Strokes the rings around `rect` (moved by `offset`) at `opacity`.
void paintRings(QPainter& painter, const QRectF& rect, const Look& look, double opacity, const QPointF& offset = {});

// Paints what paintRings paints, from the look's image where the painter
// only scales and moves (otherwise, and at extreme zooms, the rings are
// stroked directly).
void paintCached(QPainter& painter, const QRectF& rect, const Look& look, double opacity, const QPointF& offset = {});

// The card's outline: a stroke of `width` inside its edge.
void paintOutline(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color, double width);
// Paints what paintOutline paints, from an image of the outline in the
// colour made opaque, drawn at the colour's alpha (where the painter only
// scales and moves).
void paintOutlineCached(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color,
                        double width);

// Whether images made at `world`'s scale stand in for drawing under it: it
// only scales (by more than 0, at most 8) and moves.
bool drawnAtImageScale(const QTransform& world);

// The device pixels per point `painter` draws at: its device's ratio, at
// least 1 (as the painter takes it).
double devicePixelRatio(const QPainter& painter);

// `point` (in the painter's device points) moved to the nearest whole
// device pixel at `ratio`.
QPointF snappedToDevicePixels(const QPointF& point, double ratio);

// How far outside the card the rings (and their antialiasing) reach.
double margin(const Look& look);

// How many glow and outline images were made in this process; tests count
// them.
int imagesMade();

}  // namespace CardGlow
