#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

// What the canvas asks of the previews of called flows it shows (the
// CanvasPreviewController answers): it tells them when to follow the flow,
// where the pointer hovers and when a command empties their selection, and
// asks for their bounds (to fit them in) and whether a delete only shakes
// their selected cards.
class CanvasPreviews {
public:
    // After the run arrows are in line.
    virtual void refreshPreviews() = 0;
    // The rectangle of the previews on show.
    virtual std::optional<QRectF> previewBounds() const = 0;
    // Selected preview cards are read-only and only shake; true when any
    // was selected.
    virtual bool shakePreviewSelection() = 0;
    virtual void clearPreviewSelection() = 0;
    // A pointer move without a button that is not over a viewer card's
    // resize corner: the canvas point and the rectangles of the flow's own
    // cards, which hide the previews under them.
    virtual void hoverPreviews(const QPointF& point, const QList<QRectF>& occluders) = 0;

protected:
    ~CanvasPreviews() = default;
};
