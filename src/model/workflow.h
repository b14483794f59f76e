#pragma once

#include "catalog/nodetypedefinition.h"
#include "model/connection.h"
#include "model/destructivesummary.h"
#include "model/workflownode.h"
#include "model/workflowsnapshot.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class NodeTypeRegistry;
class WallClock;

// A flow: an observable record shared by everyone who works on it at a time
// (storage, the code that runs it, the canvas, inspector, undo stack and
// builder). Setters store their value and announce it only when it differs;
// replacing the node map and inserting or removing single nodes or
// connections always announce. Every graph edit stamps `updatedAt`, which
// never goes back: a clock set back leaves the stamp where it was until the
// clock passes it.
//
// Lives on the main thread and holds no lock. Code on other threads works on
// `snapshot()`, a plain value with the same graph queries.
class Workflow : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid id READ id CONSTANT)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite WRITE setFavorite NOTIFY isFavoriteChanged)
    Q_PROPERTY(bool allowAgentRuns READ allowAgentRuns WRITE setAllowAgentRuns NOTIFY allowAgentRunsChanged)
    Q_PROPERTY(bool isLocked READ isLocked WRITE setLocked NOTIFY isLockedChanged)
    Q_PROPERTY(QDateTime createdAt READ createdAt WRITE setCreatedAt NOTIFY createdAtChanged)
    Q_PROPERTY(QDateTime updatedAt READ updatedAt WRITE setUpdatedAt NOTIFY updatedAtChanged)

public:
    using NodeMap = QMap<QUuid, WorkflowNodePtr>;
    using ConnectionMap = QMap<QUuid, Connection>;
    using DestructiveSummary = ::DestructiveSummary;

    // A flow that looks its node types up in the shared catalogue and stamps
    // its edits with the system's time.
    Workflow(const QUuid& id, const QString& name, QObject* parent = nullptr);
    // A flow that looks its node types up in `types` and stamps its edits
    // with `clock`; both must outlive the flow.
    Workflow(const QUuid& id, const QString& name, const NodeTypeRegistry& types, const WallClock& clock,
             QObject* parent = nullptr);
    // A live flow with the snapshot's fields and fresh node objects.
    static std::unique_ptr<Workflow> fromSnapshot(const WorkflowSnapshot& snapshot, QObject* parent = nullptr);
    static std::unique_ptr<Workflow> fromSnapshot(const WorkflowSnapshot& snapshot, const NodeTypeRegistry& types,
                                                  const WallClock& clock, QObject* parent = nullptr);

    // The catalogue the flow's queries and new nodes look types up in.
    const NodeTypeRegistry& types() const { return *m_types; }

    QUuid id() const { return m_id; }
    QString name() const { return m_name; }
    const NodeMap& nodes() const { return m_nodes; }
    const ConnectionMap& connections() const { return m_connections; }
    bool isEnabled() const { return m_isEnabled; }
    bool isFavorite() const { return m_isFavorite; }
    std::optional<QUuid> folderID() const { return m_folderID; }
    bool allowAgentRuns() const { return m_allowAgentRuns; }
    bool isLocked() const { return m_isLocked; }
    std::optional<QUuid> resultNodeID() const { return m_resultNodeID; }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime updatedAt() const { return m_updatedAt; }

    // The node under `nodeID`, or null.
    WorkflowNodePtr node(const QUuid& nodeID) const { return m_nodes.value(nodeID); }

    // A name is one line: control characters and line or paragraph
    // separators become spaces, here and in the constructors. A name of
    // nothing but such characters and blanks keeps the name there was
    // (oneLineName()).
    void setName(const QString& name);
    // Always announces: nodes are objects without value equality.
    void setNodes(const NodeMap& nodes);
    // Announces when the maps differ.
    void setConnections(const ConnectionMap& connections);
    void setEnabled(bool isEnabled);
    void setFavorite(bool isFavorite);
    void setFolderID(const std::optional<QUuid>& folderID);
    void setAllowAgentRuns(bool allowAgentRuns);
    void setLocked(bool isLocked);
    void setResultNodeID(const std::optional<QUuid>& resultNodeID);
    void setCreatedAt(const QDateTime& createdAt);
    void setUpdatedAt(const QDateTime& updatedAt);

    // --- editing (each stamps updatedAt) ---

    // A new node with the type's schema defaults (and, for a webhook trigger, a
    // new secret), already in the flow. An unknown type gives an empty
    // configuration.
    WorkflowNodePtr addNode(const QString& typeID, const QPointF& position);
    // None when refused: an end not in the flow, a node to itself, the same
    // four ends again, or a cycle. A refusal changes nothing.
    std::optional<Connection> addConnection(const QUuid& from, const QString& sourcePort, const QUuid& to,
                                            const QString& targetPort);
    // Removes the node and every connection touching it. `resultNodeID` is
    // left as it is.
    void removeNode(const QUuid& nodeID);
    void removeConnection(const QUuid& connectionID);
    // Puts the node under its id, replacing a node with that id; always
    // announces. Nothing about its connections is checked.
    void putNode(const WorkflowNodePtr& node);
    // Puts the connection under its id as it is, without the checks of
    // addConnection; always announces.
    void putConnection(const Connection& connection);
    // Stamps updatedAt with the flow's clock, for edits made to a node in place.
    void touch();
    // Removes every node of an unregistered type; returns how many.
    int removeUnknownTypeNodes();

    // --- queries ---

    bool wouldCreateCycle(const QUuid& from, const QUuid& to) const;
    std::optional<QList<WorkflowNodePtr>> topologicalOrder() const;
    std::optional<QList<QList<WorkflowNodePtr>>> layers() const;
    QSet<QUuid> downstreamNodeIDs(const QUuid& from) const;
    QList<WorkflowNodePtr> entryNodes() const;
    // The same as `types` defines them (a catalogue a caller holds apart
    // from the flow's own), in the node map's order.
    QList<WorkflowNodePtr> entryNodes(const NodeTypeRegistry& types) const;
    bool usesAI() const;
    QStringList unknownTypeIDs() const;
    QList<WorkflowNodePtr> unknownTypeNodes() const;
    QList<QUuid> referencedFlowIDs() const;
    static QList<QUuid> callingFlowIDs(const QUuid& flowID, const QList<const Workflow*>& flows);

    QList<PayloadVariable> availableVariables(const QUuid& nodeID) const;
    static QList<PayloadVariable> variableCatalog(const WorkflowNode& node, const NodeTypeDefinition& definition);
    static QSet<QString> systemEventVariableKeys(const QString& eventName);

    bool hasDestructiveNodes() const;
    QList<DestructiveSummary> destructiveSummaries() const;

    // A value copy of everything but the nodes' live run status, for other
    // threads. Cheap: the maps and texts are implicitly shared. Its basis
    // names this object and the stored revision it last read or wrote.
    WorkflowSnapshot snapshot() const;

    // --- what is stored ---

    // Edits stamped since the object was made. A save of the copy taken at
    // editCount() that landed is told with noteSaved(); an edit is unsaved
    // until a save of a copy holding it has landed.
    quint64 editCount() const { return m_editCount; }
    bool hasUnsavedEdits() const { return m_savedEditCount < m_editCount; }
    // The newest stored revision this object read or wrote.
    qint64 storedRevision() const { return m_revision; }
    // A save of the copy taken at `editCount` was stored as `revision`.
    void noteSaved(quint64 editCount, qint64 revision);
    // The stored flow at `revision` was read into this object.
    void noteRead(qint64 revision);

    // 27 characters: "wh_" and 24 lower-case hexadecimal digits from the
    // system's cryptographically secure generator.
    static QString newWebhookSecret();

signals:
    void nameChanged();
    void nodesChanged();
    void connectionsChanged();
    void isEnabledChanged();
    void isFavoriteChanged();
    void folderIDChanged();
    void allowAgentRunsChanged();
    void isLockedChanged();
    void resultNodeIDChanged();
    void createdAtChanged();
    void updatedAtChanged();
    // Every stamp of updatedAt, also one that leaves the time as it was: two
    // edits within one tick of the clock stamp the same time, and each still
    // needs saving.
    void stamped();

private:
    void stampUpdated();
    void removeNodeEntry(const QUuid& nodeID);
    QList<WorkflowNodePtr> nodesFor(const QList<QUuid>& ids) const;

    const NodeTypeRegistry* m_types;
    const WallClock* m_clock;
    const QUuid m_id;
    QString m_name;
    NodeMap m_nodes;
    ConnectionMap m_connections;
    bool m_isEnabled = false;
    bool m_isFavorite = false;
    std::optional<QUuid> m_folderID;
    bool m_allowAgentRuns = false;
    bool m_isLocked = false;
    std::optional<QUuid> m_resultNodeID;
    QDateTime m_createdAt;
    QDateTime m_updatedAt;
    // Who this object is to the store: saves of its copies are one writer's.
    const QString m_writer;
    qint64 m_revision = 0;
    quint64 m_editCount = 0;
    quint64 m_savedEditCount = 0;
};
