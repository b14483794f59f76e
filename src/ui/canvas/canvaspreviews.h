#pragma once

#include "engine/subflowplayback.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <optional>

class Workflow;

// What a primary press on a preview card does. Without `toggling` (the
// command key) the card is selected alone and the flow's own nodes and
// connections are deselected; with it the card goes in or out of the preview
// selection and the flow's own selection stays. Either way the called flow
// opens for editing that node in the inspector, unless the flow is locked.
struct PreviewCardPress {
    QSet<PreviewKey> selectedKeys;
    bool clearsFlowSelection = false;
    bool opensInlineEdit = false;
    bool operator==(const PreviewCardPress&) const = default;

    static PreviewCardPress of(const QSet<PreviewKey>& selected, const PreviewKey& key, bool toggling, bool flowLocked);
};

// What the canvas asks of the previews of called flows it shows (the
// CanvasPreviewController answers): it tells them when to follow the flow,
// where the pointer hovers and when a command empties their selection, asks
// for their bounds (to fit them in) and whether a delete only shakes their
// selected cards, and lets the pointer select and drag their cards. The
// gesture operations answer as previews without cards unless overridden.
class CanvasPreviews {
public:
    // After the run arrows are in line.
    virtual void refreshPreviews() = 0;
    // The calling node `runNodeID` moved: what joins it to its previews
    // follows (the previews themselves stay where they are).
    virtual void followCallingNode(const QUuid& runNodeID) = 0;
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

    // --- the pointer's gestures on preview cards (canvas points) ---
    // The card under a point that none of the occluders covers.
    virtual std::optional<PreviewKey> previewKey(const QPointF&, const QList<QRectF>&) const { return std::nullopt; }
    // The cards a rubber band meets.
    virtual QSet<PreviewKey> previewKeys(const QRectF&) const { return {}; }
    virtual QSet<PreviewKey> selectedPreviewKeys() const { return {}; }
    virtual void setSelectedKeys(const QSet<PreviewKey>&) { }
    // Where the selected cards are: a drag's start, and its end.
    virtual QHash<PreviewKey, QPointF> selectedCardPositions() const { return {}; }
    // A drag step: every dragged card to its point at once.
    virtual void moveCards(const QHash<PreviewKey, QPointF>&) { }
    // The end of a drag: the places go into the calling nodes of `flow`.
    virtual void commitCardPositions(const QHash<PreviewKey, QPointF>&, Workflow&) { }
    // A locked called flow is not opened for inline editing.
    virtual bool isFlowLocked(const QUuid&) const { return false; }

protected:
    ~CanvasPreviews() = default;
};
