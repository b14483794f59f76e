#include "engine/internal/rungraph.h"

#include "catalog/nodetyperegistry.h"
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

std::shared_ptr<const RunGraph> RunGraph::fromWorkflow(const Workflow& workflow, const NodeTypeRegistry& types)
{
    auto graph = std::const_pointer_cast<RunGraph>(fromSnapshot(workflow.snapshot(), types));
    for (RunGraph::Node& node : graph->nodes) {
        if (!node.phantom) {
            if (const auto live = workflow.node(node.id))
                node.original = &*live;
        }
    }
    return graph;
}

std::shared_ptr<const RunGraph> RunGraph::fromSnapshot(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types)
{
    auto graph = std::make_shared<RunGraph>();
    graph->workflowID = snapshot.id;
    graph->workflowName = snapshot.name;
    graph->nodes.reserve(size_t(snapshot.nodes.size()));
    for (auto it = snapshot.nodes.cbegin(); it != snapshot.nodes.cend(); ++it) {
        const WorkflowNodeData& data = it.value();
        Node node;
        node.id = it.key();
        node.typeID = data.typeID;
        node.displayName = data.displayName(types);
        node.disabled = data.isDisabled;
        node.data = data;
        const auto onError = data.config.value(QStringLiteral("onError")).stringValue();
        node.onError = onError.value_or(QStringLiteral("stop"));
        if (const auto definition = types.definition(data.typeID)) {
            node.isEntry = definition->category == NodeCategory::Trigger || definition->category == NodeCategory::Emitter;
            node.passthroughOutletID = definition->passthroughOutletID;
            if (node.passthroughOutletID) {
                node.passthroughLabel = *node.passthroughOutletID;
                for (const PortDefinition& port : definition->outlets()) {
                    if (port.id == *node.passthroughOutletID) {
                        node.passthroughLabel = port.label;
                        break;
                    }
                }
            }
        }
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

    if (const auto layers = snapshot.layers()) {
        QList<QList<int>> indexed;
        indexed.reserve(layers->size());
        for (const QList<QUuid>& layer : *layers) {
            QList<int> ids;
            ids.reserve(layer.size());
            for (const QUuid& id : layer)
                ids.append(graph->index(id));
            indexed.append(ids);
        }
        graph->layers = indexed;
    }
    return graph;
}
