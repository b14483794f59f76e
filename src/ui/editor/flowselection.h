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

signals:
    void nodeIDsChanged();
    void connectionIDsChanged();

private:
    QSet<QUuid> m_nodeIDs;
    QSet<QUuid> m_connectionIDs;
};
