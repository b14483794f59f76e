#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <cstdint>

class Workflow;
class WorkflowNode;

// Where each node of a called flow sits in its read-only preview band beside
// the sub-flow node that calls it. Computed from the called flow alone: nodes
// go into columns by graph depth, each column ordered after the nodes that
// feed it, shifted by a gentle wave across the columns and a small jitter per
// node that depends only on the node's id, so the same flow always gets the
// same picture. Pinned positions (the user dragged a preview card) win.
struct PreviewLayout {
    // Canvas positions of the cards' top-left corners, by node id.
    QHash<QUuid, QPointF> positions;

    bool operator==(const PreviewLayout&) const = default;

    // `overrides` are relative to `origin`; entries for nodes the flow no
    // longer has are ignored. `occupied`: the canvas rectangles of the cards
    // already shown there (the calling flow's own and other bands'). A card
    // the columns place on a pinned card (a node added since the cards were
    // dragged) or on an occupied place moves down until it covers none. A
    // band index outside 0..bandCount-1 is clamped, a band count below 1
    // counts as 1.
    static PreviewLayout compute(const Workflow& flow, qint64 bandIndex, qint64 bandCount,
                                 const QHash<QUuid, QPointF>& overrides, const QPointF& origin,
                                 const QList<QRectF>& occupied = {});

    // The 64-bit FNV-1a hash of the id's 16 bytes in canonical order.
    static std::uint64_t fnv1a(const QUuid& id);
    // The node's vertical jitter, between -12 and +12 points.
    static double jitter(const QUuid& id);
    // The vertical swing of column `column`.
    static double wave(int column);
    // The width the band reserves for a node's card.
    static double cardWidth(const WorkflowNode& node);

private:
    void keepClearOfPlacedCards(const Workflow& flow, const QList<QUuid>& order, const QSet<QUuid>& pinned,
                                const QList<QRectF>& occupied);
};
