#include "coordinatorfixture.h"

#include "triggers/triggermanager.h"

namespace {

struct ManagerKit {
    int live = 0;
    QHash<QUuid, FakeTrigger*> made;
    TriggerManager manager{[this](const WorkflowNodePtr& node) -> std::unique_ptr<TriggerProtocol> {
        if (node->typeID() == u"trigger.input")
            return nullptr;
        auto trigger = std::make_unique<FakeTrigger>(node->typeID(), &live);
        made.insert(node->id(), trigger.get());
        return trigger;
    }};
    QList<std::pair<QUuid, Payload>> fires;
    ManagerKit()
    {
        manager.onTriggerFired = [this](const QUuid& id, const Payload& payload) { fires.append({id, payload}); };
    }
};

WorkflowNodePtr node(const QString& type, const AnyCodable::Map& config = {})
{
    return std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(), config);
}

}  // namespace

TEST(TriggerManager, StartsReplacesAndStopsTriggers)
{
    ManagerKit kit;
    const auto timer = node(QStringLiteral("trigger.schedule"));
    const auto webhook = node(QStringLiteral("trigger.webhook"));
    kit.manager.startTrigger(timer);
    FakeTrigger* first = kit.made.value(timer->id());
    kit.manager.startTrigger(timer);
    EXPECT_FALSE(first == kit.made.value(timer->id()) && kit.live == 2) << "a node never has two live triggers";
    EXPECT_EQ(kit.live, 1);
    kit.manager.startTrigger(webhook);
    kit.manager.startTrigger(node(QStringLiteral("trigger.input")));
    EXPECT_EQ(kit.manager.activeNodeIDs().size(), 2) << "the manual input trigger has no live object";

    kit.manager.stopWebhookTriggers();
    EXPECT_FALSE(kit.manager.hasTrigger(webhook->id()));
    EXPECT_TRUE(kit.manager.hasTrigger(timer->id()));
    kit.manager.stopAll();
    EXPECT_EQ(kit.live, 0);
    EXPECT_TRUE(kit.manager.activeNodeIDs().isEmpty());
}

TEST(TriggerManager, FiresCarryCustomArgumentsUnderTheTriggersOwnKeys)
{
    ManagerKit kit;
    AnyCodable::Map args{{QStringLiteral("tag"), AnyCodable(QStringLiteral("custom"))},
                         {QStringLiteral("count"), AnyCodable(qint64(7))},
                         {QStringLiteral("flag"), AnyCodable(true)},
                         {QString(), AnyCodable(QStringLiteral("dropped"))}};
    const auto timer = node(QStringLiteral("trigger.schedule"), {{QStringLiteral("customArgs"), AnyCodable(args)}});
    kit.manager.startTrigger(timer);
    kit.made.value(timer->id())->emitFire(Payload{{QStringLiteral("tag"), PayloadValue::string(QStringLiteral("own"))}});
    ASSERT_EQ(kit.fires.size(), 1);
    const Payload& payload = kit.fires.first().second;
    EXPECT_EQ(payload.data.value(QStringLiteral("tag")).stringValue(), QStringLiteral("own"));
    EXPECT_EQ(payload.data.value(QStringLiteral("count")), PayloadValue::string(QStringLiteral("7")));
    EXPECT_EQ(payload.data.value(QStringLiteral("flag")), PayloadValue::string(QStringLiteral("true")));
    EXPECT_EQ(payload.size(), 3);

    const auto listArgs = node(QStringLiteral("trigger.schedule"),
                               {{QStringLiteral("customArgs"), AnyCodable(AnyCodable::List{AnyCodable(1)})}});
    kit.manager.startTrigger(listArgs);
    kit.made.value(listArgs->id())->emitFire(Payload{});
    EXPECT_TRUE(kit.fires.last().second.isEmpty());
}

// A fire handed on late (an event a webhook accepted just before its flow
// was switched off or its trigger edited) reaches the handler its trigger was
// started with, also once the manager has gone; a handler set later is for
// the triggers started after it.
TEST(TriggerManager, ALateFireReachesTheHandlerItsTriggerStartedWith)
{
    int live = 0;
    FakeTrigger* trigger = nullptr;
    TriggerProtocol::FiredCallback kept;
    QStringList fires;
    {
        TriggerManager manager([&](const WorkflowNodePtr& n) -> std::unique_ptr<TriggerProtocol> {
            auto made = std::make_unique<FakeTrigger>(n->typeID(), &live);
            trigger = made.get();
            return made;
        });
        manager.onTriggerFired = [&](const QUuid&, const Payload&) { fires << QStringLiteral("first"); };
        manager.startTrigger(node(QStringLiteral("trigger.schedule")));
        manager.onTriggerFired = [&](const QUuid&, const Payload&) { fires << QStringLiteral("later"); };
        trigger->emitFire(Payload{});
        EXPECT_EQ(fires, QStringList{QStringLiteral("first")});
        // Kept as a delivery queued before the manager went keeps it.
        kept = trigger->onFired;
    }
    EXPECT_EQ(live, 0);
    kept(Payload{});
    EXPECT_EQ(fires, (QStringList{QStringLiteral("first"), QStringLiteral("first")}));
}
