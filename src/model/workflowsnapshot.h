#pragma once

#include "model/anycodable.h"
#include "model/connection.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;

// Whether nodes of the type start runs (triggers and emitters), and whether
// they call an AI provider; an unregistered type does neither.
bool isEntryNodeType(const NodeTypeRegistry& registry, const QString& typeID);
bool isAINodeType(const NodeTypeRegistry& registry, const QString& typeID);

// A node as a plain value: what storage saves and what a run reads. Live run
// status is not part of it.
struct WorkflowNodeData {
    QUuid id;
    QString typeID;
    QPointF position;
    AnyCodable::Map config;
    std::optional<QString> customName;
    bool isDisabled = false;

    // The custom name when there is one (even empty), else the registered
    // type's name, else the type id.
    QString displayName(const NodeTypeRegistry& registry) const;
    QString displayName() const;

    // Deep equality: configuration values compared by content.
    bool operator==(const WorkflowNodeData& other) const;
};

// Which stored version of a flow a copy was read at or taken over. A
// whole-flow save counts the flow's revision up; the copy's writer is the
// live object that took it (empty for a value made elsewhere: a new flow, an
// import, a test), and a save of a live object's copy is refused only when a
// writer other than that object saved the flow since the revision here.
struct FlowStoreBasis {
    qint64 revision = 0;
    QString writer;
    // The writer's edit count when the copy was taken: orders the writer's
    // own copies, which reach the store through more than one queue.
    quint64 edits = 0;
};

// A flow as a plain value, taken from the live `Workflow` on the main thread
// and handed to storage, the engine or export on other threads. Copies are
// cheap (the maps are implicitly shared). The graph queries here are the ones
// `Workflow` answers, so a run orders its nodes exactly as the editor does.
struct WorkflowSnapshot {
    QUuid id;
    QString name;
    QMap<QUuid, WorkflowNodeData> nodes;
    QMap<QUuid, Connection> connections;
    bool isEnabled = false;
    bool isFavorite = false;
    std::optional<QUuid> folderID;
    bool allowAgentRuns = false;
    bool isLocked = false;
    std::optional<QUuid> resultNodeID;
    QDateTime createdAt;
    QDateTime updatedAt;
    // Not part of the flow's value: copies that differ only here are equal.
    FlowStoreBasis basis;

    bool operator==(const WorkflowSnapshot& other) const;

    const WorkflowNodeData* node(const QUuid& nodeID) const;
    // Node ids in the order of the node map.
    QList<QUuid> nodeIDs() const { return nodes.keys(); }

    bool wouldCreateCycle(const QUuid& from, const QUuid& to) const;
    std::optional<QList<QUuid>> topologicalOrder() const;
    std::optional<QList<QList<QUuid>>> layers() const;
    QSet<QUuid> downstreamNodeIDs(const QUuid& from) const;

    // Nodes whose registered type is a trigger or an emitter, in node order.
    QList<QUuid> entryNodeIDs(const NodeTypeRegistry& registry) const;
    bool usesAI(const NodeTypeRegistry& registry) const;
    // Distinct unregistered type ids, ascending.
    QStringList unknownTypeIDs(const NodeTypeRegistry& registry) const;
    // Nodes of unregistered types, in node order.
    QList<QUuid> unknownTypeNodeIDs(const NodeTypeRegistry& registry) const;

    // The flows that the sub-flow nodes call: distinct, in order of first call.
    QList<QUuid> referencedFlowIDs() const;
    // The ids of the listed flows that call `flowID`, ascending.
    static QList<QUuid> callingFlowIDs(const QUuid& flowID, const QList<WorkflowSnapshot>& flows);
};

// The help page of a node type below the documentation server's base URL:
// "nodes/<category folder>/<name with dashes>.html"; none unless the type id
// has exactly two non-empty pieces.
std::optional<QUrl> nodeDocsURL(const QString& typeID, const QUrl& baseURL);
