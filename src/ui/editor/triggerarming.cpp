#include "ui/editor/triggerarming.h"

#include "triggers/triggercoordinator.h"

bool CoordinatorArming::isArmed(const QUuid& workflowID) const
{
    return m_coordinator.armedWorkflowIDs().contains(workflowID);
}

void CoordinatorArming::arm(const std::shared_ptr<Workflow>& workflow)
{
    (void)m_coordinator.arm(workflow);
}

void CoordinatorArming::disarm(const QUuid& workflowID)
{
    m_coordinator.disarm(workflowID);
}

void CoordinatorArming::updateTriggerNode(const Workflow& workflow, const QUuid& nodeID)
{
    m_coordinator.updateTriggerNode(workflow, nodeID);
}
