#pragma once

#include "model/workflownode.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <utility>

class CanvasPorts;
class ConnectionShapeLayer;
class NodeCardLayer;
class NodeTypeRegistry;
class QGraphicsItem;
class RunArrowLayer;
class WorkflowViewModel;

// Keeps the items of one flow's canvas in step with its model: a card per
// node, a curve per connection and an arrow per sub-flow node that calls a
// flow, kept in maps keyed by the id of what they draw. Items are made or
// dropped only when the flow's membership changes and updated in place
// otherwise. It needs the two parent items, not a scene or a view; the flow
// model is held weakly and every sync does nothing once it is gone.
class CanvasSceneSync final : public QObject {
    Q_OBJECT
public:
    CanvasSceneSync(const NodeTypeRegistry& types, const CanvasPorts& ports, QGraphicsItem* nodeLayer,
                    QGraphicsItem* connectionLayer, QObject* parent = nullptr);
    ~CanvasSceneSync() override;

    // Another flow model ends the observation of the one before.
    void setModel(WorkflowViewModel* workflowVM);

    // Cards that arrive together in one sync (a paste, an undo) glow in
    // turn, 0.06 s apart, when there are at most this many. More arrive at
    // once without it: in turn, the glow of an undo that brings back 500
    // cards would take half a minute, every frame of it repainting cards.
    static constexpr qsizetype maxEntranceGlows = 10;

    const QHash<QUuid, NodeCardLayer*>& nodeCardLayers() const { return m_nodeCardLayers; }
    const QHash<QUuid, ConnectionShapeLayer*>& connectionShapeLayers() const { return m_connectionShapeLayers; }
    const QMap<QUuid, RunArrowLayer*>& runArrowLayers() const { return m_runArrowLayers; }

    void syncNodeLayers();
    void syncConnectionLayers();
    // Both, after an edit that may have touched nodes and connections.
    void syncAll();
    void syncRunArrowLayers(const QList<WorkflowNodePtr>& runNodes);
    // The run arrows again, then announces that the previews may be stale.
    void refreshRunNodePreviews();
    // Every card and curve made again (their colours come from the
    // appearance); run arrows take theirs from the category and stay.
    void remakeItems();
    // Follows the flow's membership and every node's own changes, so a
    // change of one node updates its card and its connections only.
    void armLiveStatusObservation();
    // True once armed: every node's change then reaches its card and its
    // connections as it happens, with no sync call.
    bool observesLiveChanges() const { return m_didArmLiveStatusObservation; }

    // While one lives, the connections of the cards that move are gathered
    // and each is brought in line once as it ends: a drag step that moves
    // both ends of a connection lays its curve once, at its final place.
    class [[nodiscard]] MoveBatch {
    public:
        explicit MoveBatch(CanvasSceneSync& sync) : m_sync(sync) { ++m_sync.m_moveBatchDepth; }
        ~MoveBatch() { m_sync.endMoveBatch(); }
        MoveBatch(const MoveBatch&) = delete;
        MoveBatch& operator=(const MoveBatch&) = delete;

    private:
        CanvasSceneSync& m_sync;
    };

signals:
    // The sub-flow nodes were synced: the previews of called flows follow.
    void runNodesRefreshed();
    // A sub-flow node moved (its card and pill already have): the lines
    // from its "Flow" port to its previews follow.
    void runNodeMoved(const QUuid& nodeID);

private:
    void syncNodeCard(const WorkflowNode& node, NodeCardLayer* card);
    void syncConnection(const QUuid& connectionID);
    static void placeRunArrow(RunArrowLayer& arrow, const NodeCardLayer& card);
    void indexConnectionsByNode();
    // The connections touching `nodeID`, the index brought up to date first.
    QList<QUuid> connectionsTouching(const QUuid& nodeID);
    // The flow's node `nodeID` and its card; nulls when either is gone.
    std::pair<WorkflowNodePtr, NodeCardLayer*> nodeAndCard(const QUuid& nodeID) const;
    void nodeChanged(const QUuid& nodeID);
    // Only the node's position changed: its card moves, picture and all.
    void nodeMoved(const QUuid& nodeID);
    void endMoveBatch();
    void observeNode(const WorkflowNodePtr& node);
    void scheduleMembershipSync();
    void stopObserving();

    const NodeTypeRegistry& m_types;
    const CanvasPorts& m_ports;
    QGraphicsItem* m_nodeLayer;
    QGraphicsItem* m_connectionLayer;
    QPointer<WorkflowViewModel> m_workflowVM;
    QHash<QUuid, NodeCardLayer*> m_nodeCardLayers;
    QHash<QUuid, ConnectionShapeLayer*> m_connectionShapeLayers;
    // The ids of the connections touching each node, as of the last
    // syncConnectionLayers (which every change of the connections runs once
    // armed): a node's change looks up its few connections instead of
    // walking them all, so moving every card costs in proportion to them.
    QHash<QUuid, QList<QUuid>> m_connectionsByNode;
    bool m_connectionsByNodeCurrent = false;
    int m_moveBatchDepth = 0;
    QSet<QUuid> m_movedConnections;  // waiting for the open move batch to end
    QMap<QUuid, RunArrowLayer*> m_runArrowLayers;
    bool m_didArmLiveStatusObservation = false;
    bool m_membershipSyncPending = false;
    QList<QMetaObject::Connection> m_flowConnections;
    QHash<QUuid, QList<QMetaObject::Connection>> m_nodeConnections;
};
