#pragma once

#include "model/payload.h"
#include "model/workflownode.h"
#include "triggers/triggerfactory.h"
#include "triggers/triggerprotocol.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>

// The live trigger objects of one armed flow. The coordinator makes one per
// armed flow, sets onTriggerFired and starts a trigger per enabled trigger
// node; each fire reaches the coordinator with the node's custom arguments
// folded into its payload. Main thread only.
//
// Each trigger keeps the handler that was set when it started: a fire it
// hands on after a later change of onTriggerFired, or after it or the manager
// went, reaches the handler of the flow it was started for.
class TriggerManager final : public QObject {
    Q_OBJECT
public:
    using FiredHandler = std::function<void(const QUuid& nodeID, const Payload& payload)>;
    // Makes the record an event of the node is stored as before its sender
    // is answered (its event is filled in here), or says why it cannot be.
    using AcceptHandler
        = std::function<std::expected<AcceptedEvent, QString>(const QUuid& nodeID, const Payload& payload)>;

    explicit TriggerManager(TriggerFactory factory, QObject* parent = nullptr);
    ~TriggerManager() override;

    FiredHandler onTriggerFired;
    // Kept by each trigger as it starts, like onTriggerFired.
    AcceptHandler onTriggerAccepted;

    // Creates, wires, starts and keeps the node's trigger, replacing any
    // trigger the node had. A type without a trigger leaves nothing.
    void startTrigger(const WorkflowNodePtr& node);
    void stopTrigger(const QUuid& nodeID);
    void stopAll();
    // Stops only the webhook triggers; the others keep running.
    void stopWebhookTriggers();

    bool hasTrigger(const QUuid& nodeID) const { return m_active.contains(nodeID); }
    // The node has a trigger started with its configuration as it is now.
    bool runsAsConfigured(const WorkflowNode& node) const;
    QList<QUuid> activeNodeIDs() const { return m_active.keys(); }
    TriggerProtocol* trigger(const QUuid& nodeID) const;

    // The payload a fire of `node` hands on: its "customArgs" entries as
    // texts, with every key of the trigger's own payload set over them.
    static Payload withCustomArguments(const WorkflowNode& node, const Payload& payload);

signals:
    void activeTriggersChanged();

private:
    struct Entry {
        std::unique_ptr<TriggerProtocol> trigger;
        QString typeID;
        // As started: the node object may be edited in place later.
        AnyCodable::Map config;
    };

    TriggerFactory m_factory;
    QHash<QUuid, std::shared_ptr<Entry>> m_active;
};
