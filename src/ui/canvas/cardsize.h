#pragma once

#include <QSizeF>

class NodeTypeRegistry;
class WorkflowNode;

// The size a node's card takes on the canvas, measured as the card lays
// itself out: a standard card's height grows with its port rows, its
// configuration line, a condition's rule line and a run note; viewers take
// their stored or default size; a note fits its text. For placing nodes the
// canvas has no card for yet; a type the catalogue does not know gets a plain
// card.
QSizeF measuredCardSize(const WorkflowNode& node, const NodeTypeRegistry& types);
