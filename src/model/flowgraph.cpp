#include "model/flowgraph.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// Targets of each source, each list in the connection map's order. Built per
// query: nothing is cached, so every answer reflects the current maps.
QHash<QUuid, QList<QUuid>> outgoing(const FlowGraph::Connections& connections)
{
    QHash<QUuid, QList<QUuid>> targets;
    targets.reserve(connections.size());
    for (const Connection& connection : connections)
        targets[connection.sourceNodeID].append(connection.targetNodeID);
    return targets;
}

} // namespace

bool FlowGraph::wouldCreateCycle(const Connections& connections, const QUuid& from, const QUuid& to)
{
    if (to == from)
        return true;
    // One flat edge list sorted by source instead of a map of lists: the
    // builder asks this for every connection it proposes, so the answer must
    // not allocate per node.
    std::vector<std::pair<QUuid, QUuid>> edges;
    edges.reserve(size_t(connections.size()));
    bool toHasOutgoing = false;
    for (const Connection& connection : connections) {
        edges.emplace_back(connection.sourceNodeID, connection.targetNodeID);
        toHasOutgoing = toHasOutgoing || connection.sourceNodeID == to;
    }
    // Flows are mostly wired front to back: a new target usually has no
    // outgoing connection yet, and then reaches nothing.
    if (!toHasOutgoing)
        return false;
    // Any total order groups the edges of a source; the bytes are far cheaper
    // to compare than QUuid's own order, which asks for the variant first.
    const auto bySource = [](const std::pair<QUuid, QUuid>& a, const std::pair<QUuid, QUuid>& b) {
        return std::memcmp(&a.first, &b.first, sizeof(QUuid)) < 0;
    };
    std::sort(edges.begin(), edges.end(), bySource);
    std::vector<QUuid> stack{to};
    QSet<QUuid> visited;
    while (!stack.empty()) {
        const QUuid node = stack.back();
        stack.pop_back();
        if (node == from)
            return true;
        if (visited.contains(node))
            continue;
        visited.insert(node);
        const auto [first, last] = std::equal_range(edges.begin(), edges.end(), std::pair{node, QUuid()}, bySource);
        for (auto it = first; it != last; ++it)
            stack.push_back(it->second);
    }
    return false;
}

std::optional<QList<QUuid>> FlowGraph::topologicalOrder(const QList<QUuid>& nodeIDs,
                                                        const Connections& connections)
{
    const QSet<QUuid> nodes(nodeIDs.cbegin(), nodeIDs.cend());
    QHash<QUuid, int> incoming;
    for (const QUuid& id : nodeIDs)
        incoming.insert(id, 0);
    for (const Connection& connection : connections)
        ++incoming[connection.targetNodeID];

    const auto targets = outgoing(connections);
    QList<QUuid> queue;
    for (const QUuid& id : nodeIDs) {
        if (incoming.value(id) == 0)
            queue.append(id);
    }
    QList<QUuid> order;
    order.reserve(nodeIDs.size());
    for (qsizetype head = 0; head < queue.size(); ++head) {
        const QUuid id = queue.at(head);
        if (!nodes.contains(id))
            continue;
        order.append(id);
        for (const QUuid& target : targets.value(id)) {
            if (--incoming[target] == 0)
                queue.append(target);
        }
    }
    if (order.size() != nodeIDs.size())
        return std::nullopt;
    return order;
}

std::optional<QList<QList<QUuid>>> FlowGraph::layers(const QList<QUuid>& nodeIDs,
                                                     const Connections& connections)
{
    const auto order = topologicalOrder(nodeIDs, connections);
    if (!order)
        return std::nullopt;
    QHash<QUuid, QList<QUuid>> sources;
    for (const Connection& connection : connections)
        sources[connection.targetNodeID].append(connection.sourceNodeID);

    QHash<QUuid, int> layerOf;
    int deepest = -1;
    for (const QUuid& id : *order) {
        int layer = 0;
        for (const QUuid& source : sources.value(id)) {
            const auto found = layerOf.constFind(source);
            if (found != layerOf.cend())
                layer = std::max(layer, *found + 1);
        }
        layerOf.insert(id, layer);
        deepest = std::max(deepest, layer);
    }
    QList<QList<QUuid>> result(deepest < 0 ? 1 : deepest + 1);
    for (const QUuid& id : *order)
        result[layerOf.value(id)].append(id);
    return result;
}

QSet<QUuid> FlowGraph::downstreamNodeIDs(const Connections& connections, const QUuid& from)
{
    const auto targets = outgoing(connections);
    QSet<QUuid> reached;
    QList<QUuid> stack{from};
    while (!stack.isEmpty()) {
        const QUuid node = stack.takeLast();
        for (const QUuid& target : targets.value(node)) {
            if (!reached.contains(target)) {
                reached.insert(target);
                stack.append(target);
            }
        }
    }
    return reached;
}
