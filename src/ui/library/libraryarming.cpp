#include "ui/library/libraryarming.h"

#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "triggers/filewatchhub.h"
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
    // The armed copy has the library flow's nodes, so its webhooks and
    // watches are registered under these ids.
    for (const WorkflowNodePtr& node : flow.nodes()) {
        if (m_webhooks && node->typeID() == NodeTypeID::triggerWebhook && m_webhooks->isWaitingForListener(node->id())) {
            // The words the editor shows on the node.
            if (const std::optional<QString> error = m_webhooks->listenerError())
                return WebhookTrigger::waitingText(*error);
            return QStringLiteral("The webhook server is not listening");
        }
        if (m_fileWatches
            && (node->typeID() == NodeTypeID::triggerFileChanged || node->typeID() == NodeTypeID::triggerDirectoryChanged))
            if (std::optional<QString> problem = m_fileWatches->problem(node->id()))
                return problem;
    }
    return std::nullopt;
}
