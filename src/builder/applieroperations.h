#pragma once

#include "builder/applyerror.h"
#include "builder/flowdraft.h"
#include "builder/stagingevent.h"
#include "catalog/nodetypedefinition.h"
#include "model/connection.h"
#include "model/workflownode.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

class NodeTypeRegistry;
class Workflow;

// The small operations both appliers share.

// Levenshtein distance counted in user-perceived characters, each compared
// after canonical composition (so "é" written either way is one equal
// character); case-sensitive.
int editDistance(const QString& a, const QString& b);

// The catalogue id nearest to a mistyped one. `confident` (at most two edits,
// no other candidate as near) is corrected without asking; otherwise the id
// is only a suggestion. None when the best is five or more edits away.
struct TypeIDMatch {
    QString id;
    bool confident = false;
    bool operator==(const TypeIDMatch&) const = default;
};
std::optional<TypeIDMatch> closestTypeID(const QString& typeID, const QStringList& candidates);

// "Corrected 'from' → 'to'", the narration of a corrected type id.
QString typeCorrectionNarration(const QString& from, const QString& to);

// Every registered id that does not begin with "test.", ascending.
QStringList candidateTypeIDs(const NodeTypeRegistry& registry);

// (position in the draft, ref) pairs ordered by the layer of the ref's node
// (0 for a ref without node or layer), then by draft position.
using DraftPosition = std::pair<int, QString>;
QList<DraftPosition> sortedByLayer(const QList<DraftPosition>& pairs, const QHash<QString, WorkflowNodePtr>& refToNode,
                                   const QHash<QUuid, int>& layerOf);

// The flow's connections that start or end at the node, ordered by the
// upper-case text of their ids, so removals and rewiring never depend on the
// map's order.
QList<Connection> connectionsTouching(const QUuid& nodeID, const Workflow& workflow);

// The keys of the payload variables offered to the node from upstream,
// computed once per cache slot.
QSet<QString> availableVariableNames(const QUuid& nodeID, const Workflow& workflow,
                                     std::optional<QSet<QString>>& cache);

// The names inside "{{...}}" of a value, in text order: a name holding "{"
// is skipped, the others are trimmed of horizontal blanks (and may end up
// empty).
QStringList templateVariableNames(const QString& text);

// Whether "{{" + name is a value the user still has to supply.
bool isNeedsInputName(const QString& name);

// Why a connection may not be made: the outlet, then the inlet, then their
// data types, then an equal connection already in the flow, then a cycle.
std::optional<ApplyError> checkConnection(const QStringList& connection, const WorkflowNode& source,
                                          const NodeTypeDefinition& sourceDefinition, const WorkflowNode& target,
                                          const NodeTypeDefinition& targetDefinition, const Workflow& workflow);

// Writes a node's proposed configuration, key by key in ascending order
// ("anchorRef" skipped: a note records it in `anchors` instead).
void applyNodeConfig(const DraftConfig& config, const QString& ref, const WorkflowNodePtr& node,
                     const NodeTypeDefinition& definition, QList<std::pair<WorkflowNodePtr, QString>>* anchors,
                     QList<ConfigEntry>& entries);
