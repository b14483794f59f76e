#include "ui/library/libraryarming.h"

#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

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

std::optional<QString> CoordinatorLibraryArming::listenerProblem(const Workflow& flow) const
{
    if (!m_webhooks)
        return std::nullopt;
    // The armed copy has the library flow's nodes, so its webhooks are
    // registered under these ids.
    for (const WorkflowNodePtr& node : flow.nodes()) {
        if (node->typeID() == NodeTypeID::triggerWebhook && m_webhooks->isWaitingForListener(node->id())) {
            // The words the editor shows on the node.
            if (const std::optional<QString> error = m_webhooks->listenerError())
                return WebhookTrigger::waitingText(*error);
            return QStringLiteral("The webhook server is not listening");
        }
    }
    return std::nullopt;
}
