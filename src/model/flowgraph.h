#pragma once

#include "model/connection.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QUuid>

#include <optional>

// The graph algorithms of a flow, on plain values so that the live flow and
// its snapshots on other threads share them. `nodeIDs` lists the flow's nodes
// in the order of its node map; connections may name nodes that are missing.
// Nodes that become ready together keep the order in which the node list (at
// the start) or the connection map (later) presented them.
class FlowGraph {
public:
    using Connections = QMap<QUuid, Connection>;

    // Whether a connection from `from` to `to` would close a cycle: `from` is
    // reachable from `to`, a node counting as reachable from itself.
    static bool wouldCreateCycle(const Connections& connections, const QUuid& from, const QUuid& to);

    // Kahn's order with a first-in, first-out queue; none when the flow holds
    // a cycle, a connection from a node to itself, or a connection leaving a
    // node that is not in the flow.
    static std::optional<QList<QUuid>> topologicalOrder(const QList<QUuid>& nodeIDs,
                                                        const Connections& connections);

    // The nodes grouped by their longest distance from a node without inputs,
    // layer 0 first, each layer in topological order. An empty flow gives one
    // empty layer; none when there is no topological order.
    static std::optional<QList<QList<QUuid>>> layers(const QList<QUuid>& nodeIDs,
                                                     const Connections& connections);

    // Every node reachable from `from` along connections; `from` itself only
    // when a path leads back to it.
    static QSet<QUuid> downstreamNodeIDs(const Connections& connections, const QUuid& from);
};
