#pragma once

// A small catalogue and flow builder for the editor model tests.

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "support/manualclock.h"

#include <QHash>

#include <memory>

inline PortDefinition editorPort(const QString& id, PortDirection direction)
{
    PortDefinition port;
    port.id = id;
    port.label = id;
    port.direction = direction;
    return port;
}

inline void defineEditorType(NodeTypeRegistry& types, const QString& id, NodeCategory category, int inlets = 1,
                             int outlets = 1, const QString& name = {})
{
    NodeTypeDefinition definition;
    definition.id = id;
    definition.category = category;
    definition.name = name.isEmpty() ? id : name;
    for (int i = 0; i < inlets; ++i)
        definition.ports.append(editorPort(QStringLiteral("inlet_%1").arg(i), PortDirection::Inlet));
    for (int i = 0; i < outlets; ++i)
        definition.ports.append(editorPort(QStringLiteral("outlet_%1").arg(i), PortDirection::Outlet));
    types.registerDefinition(definition);
}

// A flow over its own catalogue and clock; nodes are named for the test.
class EditorFlow {
public:
    EditorFlow(NodeTypeRegistry& types, const ManualClock& clock)
        : flow(std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Flow"), types, clock))
    {
    }

    QUuid add(const QString& name, const QString& typeID, const AnyCodable::Map& config = {}, bool disabled = false,
              QPointF at = {})
    {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), typeID, at, config, name, disabled);
        flow->putNode(node);
        ids.insert(name, node->id());
        return node->id();
    }
    QUuid connect(const QString& from, const QString& to, const QString& outlet = QStringLiteral("outlet_0"))
    {
        Connection connection{QUuid::createUuid(), ids.value(from), outlet, ids.value(to), QStringLiteral("inlet_0")};
        flow->putConnection(connection);
        return connection.id;
    }
    QUuid id(const QString& name) const { return ids.value(name); }
    WorkflowNodePtr node(const QString& name) const { return flow->node(ids.value(name)); }

    std::shared_ptr<Workflow> flow;
    QHash<QString, QUuid> ids;
};
