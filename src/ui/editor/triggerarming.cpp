#include "ui/editor/triggerarming.h"

#include "model/workflow.h"
#include "triggers/triggercoordinator.h"

bool CoordinatorArming::isArmed(const QUuid& workflowID) const
{
    return m_coordinator.armedWorkflowIDs().contains(workflowID);
}

void CoordinatorArming::arm(const std::shared_ptr<Workflow>& workflow)
{
    // The coordinator keeps what it arms for as long as the flow stays armed,
    // longer than an editor keeps its flow open: it gets a copy of its own.
    // What it decides on the copy (switched on, or off when it refuses) is
    // mirrored on the editor's flow, which the library lists and the
    // editor's saves write: left on the copy alone, the next save would
    // store the flow as switched off again.
    const TriggerCoordinator::ArmOutcome outcome = m_coordinator.arm(std::shared_ptr<Workflow>(
        Workflow::fromSnapshot(workflow->snapshot(), workflow->types(), m_coordinator.clock())));
    workflow->setEnabled(outcome == TriggerCoordinator::ArmOutcome::Armed);
}

void CoordinatorArming::disarm(const QUuid& workflowID)
{
    m_coordinator.disarm(workflowID);
}

void CoordinatorArming::updateTriggerNode(const Workflow& workflow, const QUuid& nodeID)
{
    m_coordinator.updateTriggerNode(workflow, nodeID);
}

void CoordinatorArming::refresh(const std::shared_ptr<Workflow>& workflow)
{
    // A copy of its own, as for arming.
    m_coordinator.refreshTriggers(std::shared_ptr<Workflow>(
        Workflow::fromSnapshot(workflow->snapshot(), workflow->types(), m_coordinator.clock())));
}
