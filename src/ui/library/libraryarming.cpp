#include "ui/library/libraryarming.h"

#include "model/workflow.h"

LibraryArming::ArmOutcome CoordinatorLibraryArming::arm(Workflow& flow)
{
    // The coordinator keeps what it arms for as long as the flow stays armed,
    // beyond any library reload: it gets a copy of its own, and a refusal it
    // makes on the copy is mirrored on the library's flow.
    const ArmOutcome outcome = m_coordinator.arm(
        std::shared_ptr<Workflow>(Workflow::fromSnapshot(flow.snapshot(), flow.types(), m_coordinator.clock())));
    if (outcome == ArmOutcome::NoEnabledTrigger)
        flow.setEnabled(false);
    return outcome;
}
