#pragma once

#include "model/anycodable.h"
#include "model/workflow.h"
#include "model/workflownode.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>

// The steps every template builder takes: a new flow under the template's
// name, nodes added one at a time with their type's defaults and then the
// listed configuration keys written over them one by one, and connections
// added through the flow's own checks.
class TemplateFlow {
public:
    using ConfigEntry = std::pair<QString, AnyCodable>;

    explicit TemplateFlow(const QString& name);

    // Adds a node of `typeID` at (x, y) and writes `config` in the order
    // given, each entry replacing only its own key.
    WorkflowNodePtr addNode(const QString& typeID, double x, double y, std::initializer_list<ConfigEntry> config = {});

    // A connection the flow refuses is skipped silently; the templates'
    // graphs never trigger a refusal.
    void connect(const WorkflowNodePtr& from, const QString& sourcePort, const WorkflowNodePtr& to,
                 const QString& targetPort = QStringLiteral("inlet_input"));

    std::unique_ptr<Workflow> take() { return std::move(m_flow); }

private:
    std::unique_ptr<Workflow> m_flow;
};
