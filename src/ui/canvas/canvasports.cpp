#include "ui/canvas/canvasports.h"

#include "catalog/nodetyperegistry.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"

#include <QLineF>

const CanvasPorts::TypePorts& CanvasPorts::typePorts(const QString& typeID) const
{
    auto it = m_typePorts.find(typeID);
    if (it == m_typePorts.end()) {
        TypePorts ports;
        if (const auto definition = m_types.definition(typeID)) {
            ports.known = true;
            ports.inlets = definition->inlets();
            ports.outlets = definition->outlets();
        }
        it = m_typePorts.insert(typeID, ports);
    }
    return *it;
}

QPointF CanvasPorts::portCentre(const WorkflowNode& node, qsizetype index, bool isOutlet) const
{
    const double x = isOutlet ? node.position().x() + defaultNodeSize(node, m_types).width() : node.position().x();
    return {x, node.position().y() + NodeCardLayer::kPortTop + NodeCardLayer::kPortPitch * double(index)};
}

std::optional<std::pair<QString, PortDirection>> CanvasPorts::portAt(const WorkflowNode& node,
                                                                     const QPointF& point) const
{
    const TypePorts& ports = typePorts(node.typeID());
    if (!ports.known)
        return std::nullopt;
    for (qsizetype i = 0; i < ports.inlets.size(); ++i) {
        if (QLineF(point, portCentre(node, i, false)).length() <= kPortReach)
            return std::pair{ports.inlets[i].id, PortDirection::Inlet};
    }
    for (qsizetype i = 0; i < ports.outlets.size(); ++i) {
        if (QLineF(point, portCentre(node, i, true)).length() <= kPortReach)
            return std::pair{ports.outlets[i].id, PortDirection::Outlet};
    }
    return std::nullopt;
}

std::optional<QPointF> CanvasPorts::portPoint(const Workflow& flow, const QUuid& nodeID, const QString& portID,
                                              bool isOutlet) const
{
    const WorkflowNodePtr node = flow.node(nodeID);
    if (!node)
        return std::nullopt;
    const TypePorts& ports = typePorts(node->typeID());
    const QList<PortDefinition>& side = isOutlet ? ports.outlets : ports.inlets;
    for (qsizetype i = 0; i < side.size(); ++i) {
        if (side[i].id == portID)
            return portCentre(*node, i, isOutlet);
    }
    return std::nullopt;
}

std::optional<PortDefinition> CanvasPorts::port(const Workflow& flow, const QUuid& nodeID,
                                                const QString& portID) const
{
    const WorkflowNodePtr node = flow.node(nodeID);
    if (!node)
        return std::nullopt;
    const TypePorts& ports = typePorts(node->typeID());
    for (const QList<PortDefinition>* side : {&ports.inlets, &ports.outlets}) {
        for (const PortDefinition& port : *side) {
            if (port.id == portID)
                return port;
        }
    }
    return std::nullopt;
}

std::optional<QList<QPointF>> CanvasPorts::connectionSamples(const Workflow& flow, const QUuid& connectionID) const
{
    const auto& connections = flow.connections();
    const auto it = connections.constFind(connectionID);
    if (it == connections.constEnd())
        return std::nullopt;
    const auto from = portPoint(flow, it->sourceNodeID, it->sourcePortID, true);
    const auto to = portPoint(flow, it->targetNodeID, it->targetPortID, false);
    if (!from || !to)
        return std::nullopt;
    return connectionCurveSamples(*from, *to);
}

std::optional<QUuid> CanvasPorts::connectionAt(const Workflow& flow, const QPointF& point, double tolerance) const
{
    for (const QUuid& id : flow.connections().keys()) {
        const auto samples = connectionSamples(flow, id);
        if (!samples)
            continue;
        for (const QPointF& sample : *samples) {
            if (QLineF(point, sample).length() <= tolerance)
                return id;
        }
    }
    return std::nullopt;
}

QSet<QUuid> CanvasPorts::connectionIDs(const Workflow& flow, const QRectF& rect) const
{
    QSet<QUuid> ids;
    for (const QUuid& id : flow.connections().keys()) {
        const auto samples = connectionSamples(flow, id);
        if (!samples)
            continue;
        for (const QPointF& sample : *samples) {
            if (rect.contains(sample)) {
                ids.insert(id);
                break;
            }
        }
    }
    return ids;
}
