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

// A read-only picture of one version of a flow: nodes and connections by
// index, in the flow's map orders, with the adjacency, layers and per-node
// facts the engine needs. Built once per version (RunGraphCache) and shared
// by every run of it; node tasks on any thread read it without locks. The
// live nodes that card annotations go to are each run's own (liveNodes).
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
    // An enabled node may write files without recording them as the flow's
    // own (a script, an agent that may run scripts). Only whether one ran
    // tells a run's doing (the engine reads that off the run's records);
    // this is the quick "none can have".
    bool untrackedWrites = false;

    static std::shared_ptr<const RunGraph> fromSnapshot(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types);

    // On the thread that owns the flow: its live node objects by node index
    // (null for phantoms), for card annotations, which only the main thread
    // follows.
    using LiveNodes = std::vector<QPointer<WorkflowNode>>;
    std::shared_ptr<const LiveNodes> liveNodes(const Workflow& workflow) const;

    std::optional<QList<QList<int>>> computeLayers() const;
    static bool writesUntracked(const WorkflowNodeData& node);

    int index(const QUuid& id) const { return indexOf.value(id, -1); }
    // Every node reachable from `from` (phantoms included); `from` only when a
    // cycle leads back to it. In ascending index order.
    QList<int> downstream(int from) const;
    QList<int> downstreamOfAll(const QList<int>& starts) const;
};
