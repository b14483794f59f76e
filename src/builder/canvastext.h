#pragma once

#include "builder/flowdraft.h"
#include "model/workflownode.h"

#include <QList>
#include <QString>

class NodeTypeRegistry;
class Workflow;

// How the builder shows a flow to its model: every node under a ref "n1",
// "n2", ... issued afresh from the flow in canvas order (layer by layer, or
// the node map's order for a flow with a cycle). The node map is ordered by
// id, so two calls on an unchanged flow give the same refs.
struct CanvasNodeRef {
    QString ref;
    WorkflowNodePtr node;
};

QList<CanvasNodeRef> canvasOrderedNodes(const Workflow& workflow);

// "(empty canvas)" for a flow without nodes; otherwise a header with the
// node and connection counts and one line per node: ref, type id, its
// non-empty config values and its outgoing connections. The text goes to a
// remote provider on every turn, so credentials never appear in it: the
// schema's secret fields, keys (also inside map values) that name a secret,
// and texts that look like a credential all show as "•••".
QString canvasSummaryText(const Workflow& workflow, const NodeTypeRegistry& registry);

// The flow as a draft under the same refs, with every config value as text
// and nothing masked: used on the built-in templates for the model's
// worked examples.
FlowDraft flowDraftFrom(const Workflow& workflow, const QString& plan);

// The plain text of a configuration value: texts as they are, other kinds
// in their standard description ("true", "42", "2.0", bracketed lists).
QString configValueText(const AnyCodable& value);
