#pragma once

#include <QObject>
#include <QSet>
#include <QUuid>

// The one selection of an open flow: its selected nodes and connections.
// The flow model owns it, so commands, the toolbar, undo and the inspector
// act on the same selection and it outlives any canvas. Setting announces
// only a change; clearing, toggling and removing always announce.
class FlowSelection final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QSet<QUuid>& nodeIDs() const { return m_nodeIDs; }
    const QSet<QUuid>& connectionIDs() const { return m_connectionIDs; }

    void setNodeIDs(const QSet<QUuid>& ids);
    void setConnectionIDs(const QSet<QUuid>& ids);
    void clear();
    // Alone, or (extending) toggled in or out of the selection.
    void selectNode(const QUuid& nodeID, bool extending);
    void removeNode(const QUuid& nodeID);
    void removeConnection(const QUuid& connectionID);
    void clearNodes();
    void clearConnections();
    bool isEmpty() const { return m_nodeIDs.isEmpty() && m_connectionIDs.isEmpty(); }

    // What a press of the pointer on the canvas lands on: a card (its body
    // or an inlet), a connection, or neither.
    struct PointerTarget {
        enum class Kind { nothing, node, connection };
        Kind kind = Kind::nothing;
        QUuid id;
        static PointerTarget node(const QUuid& nodeID) { return {Kind::node, nodeID}; }
        static PointerTarget connection(const QUuid& connectionID) { return {Kind::connection, connectionID}; }
    };
    // The selection after a primary press. Without `toggling` (the command
    // key) a card is selected alone unless it already is selected, in which
    // case the whole selection stays so a drag moves it together; a
    // connection is selected alone; empty canvas clears everything. With
    // `toggling` the card or connection goes in or out of its own set and
    // the other set stays; empty canvas changes nothing (that press pans).
    void press(const PointerTarget& target, bool toggling);
    // The card alone unless it is already selected (a plain press on a card,
    // and the press that opens its menu). True when the selection changed.
    bool selectUnlessSelected(const QUuid& nodeID);
    // A rubber band's selection: exactly what it covers. True when it covers
    // anything.
    bool selectCovered(const QSet<QUuid>& nodeIDs, const QSet<QUuid>& connectionIDs);

signals:
    void nodeIDsChanged();
    void connectionIDsChanged();

private:
    QSet<QUuid> m_nodeIDs;
    QSet<QUuid> m_connectionIDs;
};
