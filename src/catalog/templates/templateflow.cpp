#include "catalog/templates/templateflow.h"

#include "platform/invariant.h"

#include <QPointF>
#include <QUuid>

TemplateFlow::TemplateFlow(const QString& name)
    : m_flow(std::make_unique<Workflow>(QUuid::createUuid(), name))
{
}

WorkflowNodePtr TemplateFlow::addNode(const QString& typeID, double x, double y,
                                      std::initializer_list<ConfigEntry> config)
{
    WorkflowNodePtr node = m_flow->addNode(typeID, QPointF(x, y));
    for (const ConfigEntry& entry : config)
        node->setConfigValue(entry.first, entry.second);
    return node;
}

void TemplateFlow::connect(const WorkflowNodePtr& from, const QString& sourcePort, const WorkflowNodePtr& to,
                           const QString& targetPort)
{
    // A template's connections are fixed: a refusal (a cycle, a repeat, a node
    // of another flow) is a fault in the template, shown in the log.
    invariantHolds(m_flow->addConnection(from->id(), sourcePort, to->id(), targetPort).has_value(),
                   "a built-in template's connection is accepted");
}
