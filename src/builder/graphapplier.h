#pragma once

#include "builder/applyerror.h"
#include "builder/cardsizing.h"
#include "builder/flowdraft.h"
#include "builder/stagingevent.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <expected>

class NodeTypeRegistry;
class Workflow;
class WorkflowNode;

// Checks a model's proposal against the node catalogue by applying it to a
// scratch flow, and returns either every event the canvas will play or every
// structural error (in the order met) for the model to repair. Configuration
// problems never fail an application; they travel as configWarning events.
// On failure the scratch flow keeps what the passes did to it.
namespace GraphApplier {

using Result = std::expected<QList<StagingEvent>, QList<ApplyError>>;

// Builds `draft` into `workflow`, a new empty flow whose registry is
// `registry`: near-miss type ids corrected, unconnected nodes (notes
// excepted) dropped, note anchors written, the whole flow laid out (free
// notes stacked by the height `cardSize` measures).
[[nodiscard]] Result applyDraft(const FlowDraft& draft, Workflow& workflow, const NodeTypeRegistry& registry,
                                const CardSizing& cardSize);

// Applies the ops in order to `workflow`, a scratch copy of the open flow.
// `refMap` names the canvas refs ("n1", ...) the model was shown. Only the
// nodes the delta adds are placed, clear of the cards `cardSize` measures;
// nothing else moves.
[[nodiscard]] Result applyDelta(const FlowDraftDelta& delta, Workflow& workflow, const QMap<QString, QUuid>& refMap,
                                const NodeTypeRegistry& registry, const CardSizing& cardSize);

} // namespace GraphApplier

// Gives each listed node (those a delta added, in creation order) a place
// beside its neighbours: right of the nodes that feed it, left of the nodes it
// feeds, or below everything; an anchored note goes under its anchor. A node
// whose card would lie on or within 20 of another card (both at the size
// `cardSize` gives) moves down a row at a time until it is clear. Each node
// sees the points of the ones placed before it.
void placeAddedNodes(const QList<QUuid>& nodeIDs, Workflow& workflow, const CardSizing& cardSize);
