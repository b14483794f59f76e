#pragma once

#include <QRectF>

class QPainter;

// Lines and fills drawn by hand land on whole device pixels at every screen
// scale (1, 1.25, 1.5, 2): a one-point line at 1.5 covers a pixel and a half,
// and a widget at a whole point may begin half way into a device pixel, so
// both the edges and the pen's width are rounded in device pixels, through
// the painter's own transform. A painter that rotates or shears is left as
// it is.
namespace DevicePixels {

// `rect` (in the painter's coordinates) with each edge moved to the nearest
// whole device pixel.
QRectF snapped(const QPainter& painter, const QRectF& rect);

// The pen width nearest `width` that covers whole device pixels, at least
// one.
double penWidth(const QPainter& painter, double width);

// The rectangle to stroke with a pen of `width` (from penWidth) so that the
// stroke lies just inside `shape`, on whole device pixels.
QRectF strokeInside(const QPainter& painter, const QRectF& shape, double width);

// A rule one device-pixel line thick (at least one point's worth of whole
// pixels) along the top of `rect`, across its width, on whole pixels.
QRectF horizontalRule(const QPainter& painter, const QRectF& rect);

// `rect` moved so that its top-left corner lies on a whole device pixel, its
// size kept: an image drawn there maps its pixels one to one.
QRectF placed(const QPainter& painter, const QRectF& rect);

}  // namespace DevicePixels
