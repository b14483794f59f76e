#include "triggers/triggerfactory.h"

#include "platform/preferences.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

std::unique_ptr<TriggerProtocol> makeSystemTrigger(const WorkflowNodePtr& node)
{
    if (!node)
        return nullptr;
    const QString type = node->typeID();
    if (type == u"trigger.webhook")
        return std::make_unique<WebhookTrigger>(*node, WebhookServer::shared(), Preferences::shared());
    return nullptr;
}
