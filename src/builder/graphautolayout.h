#pragma once

#include "builder/cardsizing.h"

#include <QHash>
#include <QPointF>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;
class Workflow;
class WorkflowNode;

// Places every node of a flow built from a draft: ordinary nodes in columns
// by depth, the targets of a condition's yes and no outlets above and below
// it, anchored notes just under their anchor's card and the other notes
// stacked above the flow, each as high as `cardSize` measures it. Pure:
// returns the points and moves nothing. A flow whose connections form a
// cycle keeps every current position.
//
// Ties by id compare the upper-case id texts, the same order as the ids'
// bytes.
namespace GraphAutoLayout {

QHash<QUuid, QPointF> layout(const Workflow& workflow, const CardSizing& cardSize);

// The height assumed for an anchor's card: 98, plus 24 for each port row
// after the first (the larger of the type's inlet and outlet counts); 98 for
// a type the registry does not know. The same rule for every type.
double estimatedCardHeight(const WorkflowNode& node, const NodeTypeRegistry& registry);

// Where a note goes under its anchor at `anchorPosition`.
QPointF anchoredNotePosition(const QPointF& anchorPosition, const WorkflowNode& anchor,
                             const NodeTypeRegistry& registry);

} // namespace GraphAutoLayout

// The node a note annotates: the UUID under "anchorNodeID" of a node of type
// "note", when that value is a text in the standard hyphenated form.
std::optional<QUuid> noteAnchorID(const WorkflowNode& node);
