#include "engine/internal/rungraph.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/nodeconfig.h"
#include "model/workflow.h"

#include <algorithm>
#include <vector>

QList<int> RunGraph::downstreamOfAll(const QList<int>& starts) const
{
    std::vector<unsigned char> seen(nodes.size(), 0);
    std::vector<int> stack;
    for (int start : starts) {
        for (int e : nodes[size_t(start)].outgoing)
            stack.push_back(edges[size_t(e)].target);
    }
    QList<int> found;
    while (!stack.empty()) {
        const int at = stack.back();
        stack.pop_back();
        if (seen[size_t(at)])
            continue;
        seen[size_t(at)] = 1;
        found.append(at);
        for (int e : nodes[size_t(at)].outgoing)
            stack.push_back(edges[size_t(e)].target);
    }
    std::sort(found.begin(), found.end());
    return found;
}

QList<int> RunGraph::downstream(int from) const
{
    return downstreamOfAll({ from });
}

std::shared_ptr<const RunGraph::LiveNodes> RunGraph::liveNodes(const Workflow& workflow) const
{
    auto live = std::make_shared<LiveNodes>(nodes.size());
    for (int i = 0; i < realCount; ++i) {
        if (const auto node = workflow.node(nodes[size_t(i)].id))
            (*live)[size_t(i)] = &*node;
    }
    return live;
}

bool RunGraph::writesUntracked(const WorkflowNodeData& node)
{
    if (node.typeID == NodeTypeID::actionScript)
        return true;
    return node.typeID == NodeTypeID::aiAgent
           && nodeconfig::flag(node.config, QStringLiteral("tool_run_script")).value_or(false);
}

std::shared_ptr<const RunGraph> RunGraph::fromSnapshot(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types)
{
    auto graph = std::make_shared<RunGraph>();
    graph->workflowID = snapshot.id;
    graph->workflowName = snapshot.name;
    graph->nodes.reserve(size_t(snapshot.nodes.size()));
    // One catalogue lookup per type, not per node: definitions are large values.
    struct TypeFacts {
        bool known = false;
        QString name;
        bool isEntry = false;
        std::optional<QString> passthroughOutletID;
        QString passthroughLabel;
    };
    QHash<QString, TypeFacts> facts;
    auto factsOf = [&](const QString& typeID) -> const TypeFacts& {
        auto found = facts.constFind(typeID);
        if (found != facts.constEnd())
            return *found;
        TypeFacts made;
        if (const auto definition = types.definition(typeID)) {
            made.known = true;
            made.name = definition->name;
            made.isEntry = definition->category == NodeCategory::Trigger || definition->category == NodeCategory::Emitter;
            made.passthroughOutletID = definition->passthroughOutletID;
            if (made.passthroughOutletID) {
                made.passthroughLabel = *made.passthroughOutletID;
                for (const PortDefinition& port : definition->outlets()) {
                    if (port.id == *made.passthroughOutletID) {
                        made.passthroughLabel = port.label;
                        break;
                    }
                }
            }
        }
        return *facts.insert(typeID, made);
    };
    for (auto it = snapshot.nodes.cbegin(); it != snapshot.nodes.cend(); ++it) {
        const WorkflowNodeData& data = it.value();
        const TypeFacts& type = factsOf(data.typeID);
        Node node;
        node.id = it.key();
        node.typeID = data.typeID;
        node.displayName = data.customName ? *data.customName : (type.known ? type.name : data.typeID);
        node.disabled = data.isDisabled;
        node.data = data;
        const auto onError = data.config.value(QStringLiteral("onError")).stringValue();
        node.onError = onError.value_or(QStringLiteral("stop"));
        node.isEntry = type.isEntry;
        node.passthroughOutletID = type.passthroughOutletID;
        node.passthroughLabel = type.passthroughLabel;
        graph->untrackedWrites = graph->untrackedWrites || (!data.isDisabled && writesUntracked(data));
        graph->indexOf.insert(node.id, int(graph->nodes.size()));
        graph->nodes.push_back(std::move(node));
    }
    graph->realCount = int(graph->nodes.size());

    auto phantomFor = [&](const QUuid& id) {
        const int existing = graph->index(id);
        if (existing >= 0)
            return existing;
        Node node;
        node.id = id;
        node.phantom = true;
        node.displayName = QStringLiteral("Unknown");
        graph->indexOf.insert(id, int(graph->nodes.size()));
        graph->nodes.push_back(std::move(node));
        return int(graph->nodes.size()) - 1;
    };
    graph->edges.reserve(size_t(snapshot.connections.size()));
    for (auto it = snapshot.connections.cbegin(); it != snapshot.connections.cend(); ++it) {
        const Connection& connection = it.value();
        Edge edge;
        edge.id = it.key();
        edge.sourcePortID = connection.sourcePortID;
        edge.portName = QString(connection.sourcePortID).remove(QStringLiteral("outlet_")).toLower();
        edge.target = phantomFor(connection.targetNodeID);
        edge.source = graph->index(connection.sourceNodeID);
        if (edge.source >= graph->realCount)
            edge.source = -1; // a phantom never runs, so it never settles either
        const int index = int(graph->edges.size());
        graph->edges.push_back(edge);
        graph->nodes[size_t(edge.target)].incoming.append(index);
        if (edge.source >= 0)
            graph->nodes[size_t(edge.source)].outgoing.append(index);
    }

    graph->layers = graph->computeLayers();
    return graph;
}

// A node's layer is one more than the highest layer of the sources of its
// incoming connections (0 without any); none when the connections between
// the flow's nodes form a cycle. Each layer lists its nodes in node order.
std::optional<QList<QList<int>>> RunGraph::computeLayers() const
{
    std::vector<int> remaining(size_t(realCount), 0);
    std::vector<int> layerOf(size_t(realCount), 0);
    for (const Edge& edge : edges) {
        if (edge.source >= 0 && edge.target < realCount)
            ++remaining[size_t(edge.target)];
    }
    std::vector<int> ready;
    for (int i = 0; i < realCount; ++i) {
        if (remaining[size_t(i)] == 0)
            ready.push_back(i);
    }
    int placed = 0;
    int deepest = 0;
    while (!ready.empty()) {
        const int at = ready.back();
        ready.pop_back();
        ++placed;
        deepest = std::max(deepest, layerOf[size_t(at)]);
        for (int e : nodes[size_t(at)].outgoing) {
            const int target = edges[size_t(e)].target;
            if (target >= realCount)
                continue;
            layerOf[size_t(target)] = std::max(layerOf[size_t(target)], layerOf[size_t(at)] + 1);
            if (--remaining[size_t(target)] == 0)
                ready.push_back(target);
        }
    }
    if (placed != realCount)
        return std::nullopt;
    QList<QList<int>> layers(realCount == 0 ? 1 : deepest + 1);
    for (int i = 0; i < realCount; ++i)
        layers[layerOf[size_t(i)]].append(i);
    return layers;
}
