#pragma once

#include "model/workflowsnapshot.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;

// One node of a flow that can destroy data, with the warning to show for it.
struct DestructiveSummary {
    QUuid nodeID;
    QString typeID;
    QString displayName;
    // The hint's text for the node's configuration; absent when the node is
    // destructive only because its type always is.
    std::optional<QString> hintCopy;

    bool operator==(const DestructiveSummary&) const = default;
};

// Whether a flow holds a node that can destroy data. A node counts when its
// type is registered and either always destructive or destructive by its
// current configuration; disabled nodes count too.
bool hasDestructiveNodes(const WorkflowSnapshot& flow, const NodeTypeRegistry& registry);

// Those nodes, sorted by display name by Unicode scalar values (capitals
// first); equal names in node order.
QList<DestructiveSummary> destructiveSummaries(const WorkflowSnapshot& flow, const NodeTypeRegistry& registry);

size_t qHash(const DestructiveSummary& summary, size_t seed = 0);
