#include "ui/editor/flowselection.h"

#include "model/observablefield.h"

void FlowSelection::setNodeIDs(const QSet<QUuid>& ids)
{
    if (storeChanged(m_nodeIDs, ids))
        emit nodeIDsChanged();
}

void FlowSelection::setConnectionIDs(const QSet<QUuid>& ids)
{
    if (storeChanged(m_connectionIDs, ids))
        emit connectionIDsChanged();
}

void FlowSelection::clear()
{
    clearNodes();
    clearConnections();
}

void FlowSelection::selectNode(const QUuid& nodeID, bool extending)
{
    if (!extending) {
        setNodeIDs({nodeID});
        return;
    }
    if (!m_nodeIDs.remove(nodeID))
        m_nodeIDs.insert(nodeID);
    emit nodeIDsChanged();
}

void FlowSelection::removeNode(const QUuid& nodeID)
{
    m_nodeIDs.remove(nodeID);
    emit nodeIDsChanged();
}

void FlowSelection::removeConnection(const QUuid& connectionID)
{
    m_connectionIDs.remove(connectionID);
    emit connectionIDsChanged();
}

void FlowSelection::clearNodes()
{
    m_nodeIDs.clear();
    emit nodeIDsChanged();
}

void FlowSelection::clearConnections()
{
    m_connectionIDs.clear();
    emit connectionIDsChanged();
}

void FlowSelection::press(const PointerTarget& target, bool toggling)
{
    switch (target.kind) {
    case PointerTarget::Kind::nothing:
        if (!toggling)
            clear();
        return;
    case PointerTarget::Kind::connection:
        if (!toggling) {
            setNodeIDs({});
            setConnectionIDs({target.id});
            return;
        }
        if (!m_connectionIDs.remove(target.id))
            m_connectionIDs.insert(target.id);
        emit connectionIDsChanged();
        return;
    case PointerTarget::Kind::node:
        if (toggling)
            selectNode(target.id, true);
        else
            selectUnlessSelected(target.id);
        return;
    }
}

bool FlowSelection::selectUnlessSelected(const QUuid& nodeID)
{
    if (m_nodeIDs.contains(nodeID))
        return false;
    setNodeIDs({nodeID});
    setConnectionIDs({});
    return true;
}

bool FlowSelection::selectCovered(const QSet<QUuid>& nodeIDs, const QSet<QUuid>& connectionIDs)
{
    setNodeIDs(nodeIDs);
    setConnectionIDs(connectionIDs);
    return !isEmpty();
}
