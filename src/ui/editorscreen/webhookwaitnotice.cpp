#include "ui/editorscreen/webhookwaitnotice.h"

#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "triggers/filewatchhub.h"
#include "triggers/triggercoordinator.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"
#include "ui/editor/workflowviewmodel.h"

WebhookWaitNotice::WebhookWaitNotice(WorkflowViewModel& model, TriggerCoordinator& coordinator,
                                     const WebhookServer& webhooks, const FileWatchHub& fileWatches, QObject* parent)
    : QObject(parent), m_model(model), m_coordinator(coordinator), m_webhooks(webhooks), m_fileWatches(fileWatches)
{
    // The server and the hub announce queued, after the change they made.
    connect(&webhooks, &WebhookServer::listenerChanged, this, &WebhookWaitNotice::refresh);
    connect(&fileWatches, &FileWatchHub::problemsChanged, this, &WebhookWaitNotice::refresh);
    connect(&coordinator, &TriggerCoordinator::armedWorkflowIDsChanged, this, &WebhookWaitNotice::refresh);
    connect(&model.workflow(), &Workflow::nodesChanged, this, &WebhookWaitNotice::refresh);
    refresh();
}

WebhookWaitNotice::~WebhookWaitNotice()
{
    clearNodeErrors({});
}

void WebhookWaitNotice::clearNodeErrors(const QHash<QUuid, QString>& keep)
{
    for (auto it = m_shownNodeErrors.cbegin(); it != m_shownNodeErrors.cend(); ++it) {
        if (keep.value(it.key()) == it.value())
            continue;
        // Only what still says what was set here: a run may have shown its
        // own status since.
        const WorkflowNodePtr node = m_model.workflow().node(it.key());
        if (node && node->executionStatus().is(NodeExecutionStatus::Kind::failed)
            && node->executionStatus().text() == it.value())
            node->setExecutionStatus(NodeExecutionStatus::idle());
    }
}

void WebhookWaitNotice::refresh()
{
    const Workflow& flow = m_model.workflow();
    QHash<QUuid, QString> waiting;
    std::optional<QString> message;
    const std::optional<QString> listenerError = m_webhooks.listenerError();
    if (m_coordinator.armedWorkflowIDs().contains(flow.id())) {
        // The armed copy keeps the editor's node ids: its registrations and
        // watches are made under them.
        for (const WorkflowNodePtr& node : flow.nodes()) {
            std::optional<QString> text;
            if (node->typeID() == NodeTypeID::triggerWebhook) {
                if (listenerError && m_webhooks.isWaitingForListener(node->id()))
                    text = WebhookTrigger::waitingText(*listenerError);
            } else if (node->typeID() == NodeTypeID::triggerFileChanged
                       || node->typeID() == NodeTypeID::triggerDirectoryChanged) {
                text = m_fileWatches.problem(node->id());
            }
            if (!text)
                continue;
            waiting.insert(node->id(), *text);
            const QString shown = u'[' + node->displayName(flow.types()) + QStringLiteral("] ") + *text;
            // One message however many triggers wait: the first by its text,
            // so it does not change between two reads.
            if (!message || shown < *message)
                message = shown;
        }
    }

    clearNodeErrors(waiting);
    for (auto it = waiting.cbegin(); it != waiting.cend(); ++it) {
        if (m_shownNodeErrors.value(it.key()) != it.value())
            flow.node(it.key())->setExecutionStatus(NodeExecutionStatus::failed(it.value()));
    }
    m_shownNodeErrors = waiting;

    if (message == m_shownMessage)
        return;
    if (message)
        m_model.setLastError(message);
    else if (m_model.lastError() == m_shownMessage)
        m_model.setLastError(std::nullopt);
    m_shownMessage = message;
}
