#include "support/builtinregistryscope.h"

#include "model/workflow.h"
#include "triggers/triggerdisplay.h"
#include "triggers/triggertestpayloads.h"

#include <gtest/gtest.h>

namespace {

WorkflowNodePtr add(Workflow& flow, const BuiltInRegistryScope& scope, const QString& type, QPointF at,
                    const AnyCodable::Map& config = {})
{
    auto node = flow.addNode(type, at); // the flow was made while the scope's catalogue is the shared one
    for (auto it = config.cbegin(); it != config.cend(); ++it)
        node->setConfigValue(it.key(), it.value());
    return node;
}

}  // namespace

TEST(TriggerDisplay, PrimaryTriggerAndLabels)
{
    BuiltInRegistryScope scope;
    Workflow none(QUuid::createUuid(), QStringLiteral("f"));
    const TriggerDisplay manual(none, scope.registry());
    EXPECT_EQ(QStringList({manual.icon, manual.label, manual.groupKey, manual.groupTitle}),
              QStringList({QStringLiteral("bolt.fill"), QStringLiteral("Manual"), QStringLiteral("other"),
                           QStringLiteral("Other")}));

    Workflow flow(QUuid::createUuid(), QStringLiteral("f"));
    add(flow, scope, QStringLiteral("trigger.schedule"), {100, 50});
    add(flow, scope, QStringLiteral("trigger.webhook"), {100, 20}, {{QStringLiteral("path"), AnyCodable(QStringLiteral("   "))}});
    const TriggerDisplay webhook(flow, scope.registry());
    EXPECT_EQ(webhook.label, QStringLiteral("Webhook")) << "equal x: the higher node; a blank path reads Webhook";
    EXPECT_EQ(webhook.groupTitle, QStringLiteral("Inbound"));

    struct Case {
        const char* type;
        AnyCodable::Map config;
        const char* label;
        const char* group;
    };
    const Case cases[] = {
        {"trigger.schedule", {{QStringLiteral("interval"), AnyCodable(QStringLiteral("custom"))}, {QStringLiteral("customSeconds"), AnyCodable(qint64(3600))}}, "every 1h", "schedules"},
        {"trigger.schedule", {{QStringLiteral("interval"), AnyCodable(QStringLiteral("custom"))}}, "every 1m", "schedules"},
        {"trigger.schedule", {{QStringLiteral("interval"), AnyCodable(QStringLiteral("15m"))}}, "every 15m", "schedules"},
        {"trigger.file_changed", {{QStringLiteral("watchPath"), AnyCodable(QStringLiteral("/home/u/notes.txt"))}}, "notes.txt", "folders"},
        {"trigger.file_changed", {{QStringLiteral("watchPath"), AnyCodable(QString())}}, "File Changed", "folders"},
        {"trigger.directory_changed", {{QStringLiteral("watchPath"), AnyCodable(QStringLiteral("/home/u/In/"))}}, "In", "folders"},
        {"emitter.resource_monitor", {{QStringLiteral("metric"), AnyCodable(QStringLiteral("battery_level"))}}, "Battery Level", "system"},
    };
    for (const Case& c : cases) {
        Workflow one(QUuid::createUuid(), QStringLiteral("f"));
        add(one, scope, QString::fromLatin1(c.type), {0, 0}, c.config);
        const TriggerDisplay display(one, scope.registry());
        EXPECT_EQ(display.label, QString::fromUtf8(c.label)) << c.type;
        EXPECT_EQ(display.groupKey, QString::fromLatin1(c.group)) << c.type;
    }

    EXPECT_EQ(TriggerDisplay::formatInterval(7200), QStringLiteral("2h"));
    EXPECT_EQ(TriggerDisplay::formatInterval(5400), QStringLiteral("90m"));
    EXPECT_EQ(TriggerDisplay::formatInterval(90), QStringLiteral("90s"));
    EXPECT_EQ(TriggerDisplay::formatInterval(0), QStringLiteral("0s"));
    EXPECT_EQ(TriggerDisplay::groupTitleForKey(QStringLiteral("nope")), QStringLiteral("Other"));
    EXPECT_EQ(TriggerDisplay::groupSymbolForKey(QStringLiteral("nope")), QStringLiteral("bolt.fill"));
    EXPECT_FALSE(TriggerDisplay::groupColorForKey(QStringLiteral("nope")));
    EXPECT_EQ(TriggerDisplay::groupColorForKey(QStringLiteral("photos")), QStringLiteral("#C45D93"));
    EXPECT_EQ(TriggerDisplay::allGroupKeys().size(), 6);
}

TEST(TriggerDisplay, SamePositionIsOrderedByIdText)
{
    BuiltInRegistryScope scope;
    const QUuid low = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    const QUuid high = QUuid::fromString(QStringLiteral("F0000000-0000-0000-0000-000000000001"));
    Workflow flow(QUuid::createUuid(), QStringLiteral("f"));
    Workflow::NodeMap nodes;
    nodes.insert(high, std::make_shared<WorkflowNode>(high, QStringLiteral("trigger.clipboard"), QPointF(), AnyCodable::Map{}));
    nodes.insert(low, std::make_shared<WorkflowNode>(low, QStringLiteral("trigger.keyboard_shortcut"), QPointF(), AnyCodable::Map{}));
    flow.setNodes(nodes);
    EXPECT_EQ(TriggerDisplay(flow, scope.registry()).label, QStringLiteral("Keyboard Shortcut"));
}

TEST(SimulatedTriggerPayload, TestInputsByTriggerType)
{
    BuiltInRegistryScope scope;
    const QDateTime now(QDate(2026, 5, 1), QTime(8, 30, 15), Qt::UTC);
    auto payloadOf = [&](const QString& type, const AnyCodable::Map& config) {
        Workflow flow(QUuid::createUuid(), QStringLiteral("f"));
        add(flow, scope, type, {0, 0}, config);
        return simulatedTriggerPayload(flow, scope.registry(), now);
    };
    const Payload clip = payloadOf(QStringLiteral("trigger.clipboard"), {{QStringLiteral("testPayload"), AnyCodable(QStringLiteral("  word  "))}});
    EXPECT_EQ(clip.data.value(QStringLiteral("text")).stringValue(), QStringLiteral("  word  "));
    EXPECT_EQ(clip.data.value(QStringLiteral("timestamp")).stringValue(), QStringLiteral("2026-05-01T08:30:15Z"));
    EXPECT_TRUE(payloadOf(QStringLiteral("trigger.webhook"), {{QStringLiteral("testPayload"), AnyCodable(QStringLiteral("{nope"))}}).isEmpty());
    const Payload hook = payloadOf(QStringLiteral("trigger.webhook"), {{QStringLiteral("testPayload"), AnyCodable(QStringLiteral("{\"a\":1}"))}});
    EXPECT_EQ(hook.valueAtPath(QStringLiteral("body.a"))->doubleValue(), 1.0);
    EXPECT_TRUE(payloadOf(QStringLiteral("trigger.app_event"),
                          {{QStringLiteral("testApp"), AnyCodable(QString())}, {QStringLiteral("appName"), AnyCodable(QStringLiteral("Safari"))}})
                    .isEmpty());
    const Payload app = payloadOf(QStringLiteral("trigger.app_event"), {{QStringLiteral("appName"), AnyCodable(QStringLiteral("Safari"))}});
    EXPECT_EQ(app.data.value(QStringLiteral("event")).stringValue(), QStringLiteral("launch"));
    const Payload photo = payloadOf(QStringLiteral("trigger.photo_added"), {{QStringLiteral("testImagePath"), AnyCodable(QStringLiteral("/p/a.png"))}});
    EXPECT_EQ(photo.data.value(QStringLiteral("isScreenshot")), PayloadValue::boolean(false));
    EXPECT_FALSE(payloadOf(QStringLiteral("trigger.input"), {}).isEmpty()) << "a manual input trigger always contributes";
    EXPECT_TRUE(payloadOf(QStringLiteral("trigger.schedule"), {{QStringLiteral("testPayload"), AnyCodable(QStringLiteral("x"))}}).isEmpty());
}
