#pragma once

#include "model/workflowsnapshot.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class NodeTypeRegistry;
class Workflow;
class WorkflowNode;

// A run's own, read-only picture of the flow, taken when the run starts:
// nodes and connections by index, in the flow's map orders, with the
// adjacency, layers and per-node facts the engine needs. Node tasks on any
// thread read it without locks; the live flow stays on the main thread,
// reached only through `original` for card annotations.
struct RunGraph {
    struct Node {
        QUuid id;
        QString typeID;
        QString displayName;
        bool disabled = false;
        bool isEntry = false;       // trigger or emitter type
        bool phantom = false;       // named by a connection but not a node of the flow
        std::optional<QString> passthroughOutletID;
        QString passthroughLabel;   // label of that outlet, or the id itself
        QString onError;            // "onError" of the configuration when it is text, else "stop"
        WorkflowNodeData data;          // handed to executors
        QPointer<WorkflowNode> original; // the live node, main thread only
        QList<int> incoming;        // edge indices, in connection order
        QList<int> outgoing;
    };
    struct Edge {
        QUuid id;
        int source = -1;            // -1: the source is not a node of the flow
        int target = -1;            // a phantom node when the target is not a node
        QString sourcePortID;
        QString portName;           // sourcePortID without "outlet_", lower-cased
    };

    QUuid workflowID;
    QString workflowName;
    std::vector<Node> nodes;        // real nodes first (node map order), then phantoms
    int realCount = 0;
    std::vector<Edge> edges;        // connection map order
    QHash<QUuid, int> indexOf;
    std::optional<QList<QList<int>>> layers; // none when the connections form a cycle

    // On the thread that owns the flow: a picture of it whose annotations go
    // back to its live nodes.
    static std::shared_ptr<const RunGraph> fromWorkflow(const Workflow& workflow, const NodeTypeRegistry& types);
    // From a value taken earlier; annotations then go nowhere.
    static std::shared_ptr<const RunGraph> fromSnapshot(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types);

    std::optional<QList<QList<int>>> computeLayers() const;

    int index(const QUuid& id) const { return indexOf.value(id, -1); }
    // Every node reachable from `from` (phantoms included); `from` only when a
    // cycle leads back to it. In ascending index order.
    QList<int> downstream(int from) const;
    QList<int> downstreamOfAll(const QList<int>& starts) const;
};
