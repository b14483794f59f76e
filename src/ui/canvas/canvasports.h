#pragma once

#include "model/portdefinition.h"
#include "model/workflow.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

class NodeTypeRegistry;

// Where the ports of a flow's nodes and the curves between them lie, in
// canvas points, from the flow and the catalogue alone: inlets on a card's
// left edge and outlets on its right, one pitch apart from the port top. No
// scene and no widgets. A type's ports are read from the catalogue once and
// kept until forgetTypes() (the catalogue changed).
class CanvasPorts final {
public:
    // How far from a port's centre a point still hits it.
    static constexpr double kPortReach = 12;

    explicit CanvasPorts(const NodeTypeRegistry& types) : m_types(types) { }

    void forgetTypes() { m_typePorts.clear(); }
    // The node's port within reach of `point`, inlets first.
    std::optional<std::pair<QString, PortDirection>> portAt(const WorkflowNode& node, const QPointF& point) const;
    std::optional<QPointF> portPoint(const Workflow& flow, const QUuid& nodeID, const QString& portID,
                                     bool isOutlet) const;
    // The node's inlet or outlet of that id (inlets first).
    std::optional<PortDefinition> port(const Workflow& flow, const QUuid& nodeID, const QString& portID) const;
    // The points along a connection's curve; none when an end is unknown.
    std::optional<QList<QPointF>> connectionSamples(const Workflow& flow, const QUuid& connectionID) const;
    // The first connection whose curve passes within `tolerance` of the point.
    std::optional<QUuid> connectionAt(const Workflow& flow, const QPointF& point, double tolerance) const;
    // The connections with a point of their curve inside `rect`.
    QSet<QUuid> connectionIDs(const Workflow& flow, const QRectF& rect) const;

private:
    struct TypePorts {
        bool known = false;
        QList<PortDefinition> inlets;
        QList<PortDefinition> outlets;
    };
    const TypePorts& typePorts(const QString& typeID) const;
    QPointF portCentre(const WorkflowNode& node, qsizetype index, bool isOutlet) const;

    const NodeTypeRegistry& m_types;
    mutable QHash<QString, TypePorts> m_typePorts;
};
