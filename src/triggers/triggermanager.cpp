#include "catalog/nodetypeids.h"
#include "triggers/triggermanager.h"

#include "engine/recordedrun.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

TriggerManager::TriggerManager(TriggerFactory factory, QObject* parent)
    : QObject(parent), m_factory(std::move(factory))
{
}

TriggerManager::~TriggerManager()
{
    for (const auto& entry : std::as_const(m_active))
        entry->trigger->stop();
}

TriggerProtocol* TriggerManager::trigger(const QUuid& nodeID) const
{
    const auto entry = m_active.value(nodeID);
    return entry ? entry->trigger.get() : nullptr;
}

Payload TriggerManager::withCustomArguments(const WorkflowNode& node, const Payload& payload)
{
    Payload custom;
    if (const auto args = node.config().value(QStringLiteral("customArgs")).mapValue()) {
        for (auto it = args->cbegin(); it != args->cend(); ++it) {
            if (!it.key().isEmpty())
                custom.data.insert(it.key(), PayloadValue::string(it.value().description()));
        }
    }
    return custom.merging(payload);
}

void TriggerManager::startTrigger(const WorkflowNodePtr& node)
{
    if (!node)
        return;
    stopTrigger(node->id());
    std::unique_ptr<TriggerProtocol> trigger = m_factory ? m_factory(node) : nullptr;
    if (!trigger)
        return;

    // The callback holds the node strongly (edits of its custom arguments made
    // after arming count) and not the manager: an event the trigger accepted
    // just before its flow was switched off (a webhook's request, answered)
    // reaches the handler it was started with once the manager has gone.
    std::function<void(const Payload&)> relay = [node, handler = onTriggerFired](const Payload& payload) {
        const Payload merged = withCustomArguments(*node, payload);
        if (handler)
            handler(node->id(), merged);
    };
    QPointer<TriggerManager> manager(this);
    trigger->onFired = [relay, manager, home = thread()](const Payload& payload) {
        // A trigger that reports from a thread of its own is heard on the
        // manager's thread, which owns the node, while the manager lasts.
        if (QThread::currentThread() != home) {
            if (manager)
                QMetaObject::invokeMethod(manager, [relay, payload] { relay(payload); }, Qt::QueuedConnection);
            return;
        }
        relay(payload);
    };
    if (onTriggerAccepted) {
        trigger->onAccepted = [node, accept = onTriggerAccepted](const Payload& payload)
            -> std::expected<AcceptedEvent, QString> {
            // Stored as the run will see it, custom arguments included.
            auto accepted = accept(node->id(), withCustomArguments(*node, payload));
            if (!accepted)
                return std::unexpected(accepted.error());
            // The trigger's own payload fires; the custom arguments are
            // folded in again on the way to the run.
            accepted->event = RecordedRun::carrying(payload, accepted->record.id);
            return accepted;
        };
    }
    trigger->start();
    auto entry = std::make_shared<Entry>();
    entry->trigger = std::move(trigger);
    entry->typeID = node->typeID();
    entry->config = node->config();
    m_active.insert(node->id(), entry);
    emit activeTriggersChanged();
}

bool TriggerManager::runsAsConfigured(const WorkflowNode& node) const
{
    const auto entry = m_active.value(node.id());
    return entry && entry->typeID == node.typeID() && entry->config == node.config();
}

void TriggerManager::stopTrigger(const QUuid& nodeID)
{
    if (const auto entry = m_active.take(nodeID))
        entry->trigger->stop();
    emit activeTriggersChanged();
}

void TriggerManager::stopAll()
{
    const auto entries = std::exchange(m_active, {});
    for (const auto& entry : entries)
        entry->trigger->stop();
    emit activeTriggersChanged();
}

void TriggerManager::stopWebhookTriggers()
{
    QList<QUuid> webhooks;
    for (auto it = m_active.cbegin(); it != m_active.cend(); ++it) {
        if (it.value()->typeID == NodeTypeID::triggerWebhook)
            webhooks << it.key();
    }
    for (const QUuid& id : webhooks)
        stopTrigger(id);
}
