#include "nodes/system/keepawakeexecutors.h"

#include "nodes/system/systemtestsupport.h"
#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"

#include <gtest/gtest.h>

namespace {

class CountingAssertions final : public PowerAssertionManaging {
public:
    std::optional<quint32> createAssertion(const QString& type, const QString&) override
    {
        if (refuse)
            return std::nullopt;
        types.insert(next, type);
        return next++;
    }
    void releaseAssertion(quint32 id) override { types.remove(id); }
    bool refuse = false;
    quint32 next = 1;
    QHash<quint32, QString> types;
};

struct KeepAwakeNodes {
    Payload run(NodeExecutor& executor, const WorkflowNodeData& node, const Payload& input = {})
    {
        return *executor.execute(node, input, *context.context).as<Payload>();
    }
    ManualClock clock;
    std::shared_ptr<CountingAssertions> assertions = std::make_shared<CountingAssertions>();
    std::shared_ptr<KeepAwakeManager> manager
        = KeepAwakeManager::create(assertions, std::make_shared<ManualTimeoutScheduler>(), clock);
    KeepAwakeExecutor keepAwake { manager };
    AllowSleepExecutor allowSleep { manager };
    TestRunContext context;
};

} // namespace

TEST(KeepAwakeExecutors, ReadTheirSettingsByKind)
{
    struct Case {
        AnyCodable::Map config;
        QString scope;
        double minutes;
        std::optional<double> remaining;
        QString type;
    };
    const QString display = KeepAwakeManager::displaySleepType;
    const Case cases[] = {
        { {}, "screenOn", 0, std::nullopt, display },
        { { { "timeoutMinutes", AnyCodable(QStringLiteral("15")) } }, "screenOn", 0, std::nullopt, display },
        { { { "timeoutMinutes", AnyCodable(qint64(15)) } }, "screenOn", 15, 900, display },
        { { { "scope", AnyCodable(qint64(3)) } }, "screenOn", 0, std::nullopt, display },
        { { { "scope", AnyCodable(QStringLiteral("systemOnly")) }, { "timeoutMinutes", AnyCodable(2.5) } }, "systemOnly", 2.5,
          150, KeepAwakeManager::systemSleepType },
    };
    for (const Case& c : cases) {
        KeepAwakeNodes nodes;
        const WorkflowNodeData node = systemNode("action.keep_awake", c.config);
        const Payload out = nodes.run(nodes.keepAwake, node, { { "awake", PayloadValue::string("input") }, { "keep", PayloadValue::number(1) } });
        EXPECT_EQ(out.data.value("awake"), PayloadValue::boolean(true));
        EXPECT_EQ(out.data.value("scope"), PayloadValue::string(c.scope));
        EXPECT_EQ(out.data.value("timeoutMinutes"), PayloadValue::number(c.minutes));
        EXPECT_EQ(out.data.value("keep"), PayloadValue::number(1));
        EXPECT_FALSE(out.data.contains("error"));
        EXPECT_EQ(nodes.manager->remaining(node.id), c.remaining);
        EXPECT_EQ(nodes.assertions->types.values(), QStringList { c.type });
    }
}

TEST(KeepAwakeExecutors, OneHoldPerNodeAndAllowSleepEndsThemAll)
{
    KeepAwakeNodes nodes;
    const WorkflowNodeData first = systemNode("action.keep_awake");
    const WorkflowNodeData second = systemNode("action.keep_awake");
    const WorkflowNodeData sleep = systemNode("action.allow_sleep");
    EXPECT_EQ(nodes.run(nodes.allowSleep, sleep).data.value("released"), PayloadValue::number(0));
    nodes.run(nodes.keepAwake, first);
    nodes.run(nodes.keepAwake, first);
    EXPECT_EQ(nodes.assertions->types.size(), 1);
    nodes.run(nodes.keepAwake, second);
    EXPECT_EQ(nodes.assertions->types.size(), 2);
    const Payload out = nodes.run(nodes.allowSleep, sleep, { { "keep", PayloadValue::boolean(true) } });
    EXPECT_EQ(out, (Payload { { "keep", PayloadValue::boolean(true) }, { "awake", PayloadValue::boolean(false) },
                              { "released", PayloadValue::number(2) } }));
    EXPECT_TRUE(nodes.assertions->types.isEmpty());
}

TEST(KeepAwakeExecutors, ARefusedAssertionIsReportedNotThrown)
{
    KeepAwakeNodes nodes;
    nodes.assertions->refuse = true;
    const Payload out = nodes.run(nodes.keepAwake, systemNode("action.keep_awake"));
    EXPECT_EQ(out.data.value("awake"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("error"), PayloadValue::string(KeepAwakeExecutor::refusedMessage));
}
