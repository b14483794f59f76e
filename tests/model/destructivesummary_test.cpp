#include "catalog/destructivehints.h"
#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "platform/wallclock.h"

#include <gtest/gtest.h>

namespace {

NodeTypeDefinition type(const char* id, const char* name, bool destructive, DestructiveHintFunction hint = {})
{
    NodeTypeDefinition d;
    d.id = QString::fromLatin1(id);
    d.name = QString::fromLatin1(name);
    d.isDestructive = destructive;
    d.destructiveHint = hint;
    return d;
}

const QString permanentCopy = QStringLiteral("Permanently deletes the file. Not recoverable from Trash.");

class DestructiveSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry.registerDefinition(type("action.move_trash", "Move to Trash", true, moveToTrashDestructiveHint));
        registry.registerDefinition(type("action.delete_file", "Delete File", true));
        registry.registerDefinition(type("action.write_file", "Write File", false, writeFileDestructiveHint));
        registry.registerDefinition(type("action.move_file", "Move File", false, moveFileDestructiveHint));
        registry.registerDefinition(type("action.log", "Log", false));
    }

    WorkflowNodePtr add(Workflow& flow, const char* typeID, const AnyCodable::Map& config,
                        std::optional<QString> name = std::nullopt)
    {
        auto node = flow.addNode(QString::fromLatin1(typeID), {});
        node->setConfig(config);
        node->setCustomName(name);
        return node;
    }

    NodeTypeRegistry registry;
};

} // namespace

TEST_F(DestructiveSummaryTest, SingleNodeFlows)
{
    struct Case {
        const char* label;
        const char* typeID;
        AnyCodable::Map config;
        bool disabled;
        std::optional<std::optional<QString>> hintCopy;   // outer none: not destructive
        QString displayName;
    };
    const Case cases[] = {
        {"trash", "action.move_trash", {{"permanent", false}}, false, std::optional<QString>(), QStringLiteral("Move to Trash")},
        {"trash permanently", "action.move_trash", {{"permanent", true}}, false, permanentCopy, QStringLiteral("Move to Trash")},
        {"append is harmless", "action.write_file", {{"mode", "append"}}, false, std::nullopt, {}},
        {"copy is harmless", "action.move_file", {{"mode", "copy"}}, false, std::nullopt, {}},
        {"delete, even disabled", "action.delete_file", {}, true, std::optional<QString>(), QStringLiteral("Delete File")},
        {"unregistered type", "vendor.shred", {}, false, std::nullopt, {}},
        {"plain log", "action.log", {}, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Workflow flow(QUuid::createUuid(), QStringLiteral("Flow"), registry, SystemClock::shared());
        const auto node = add(flow, c.typeID, c.config);
        node->setDisabled(c.disabled);
        EXPECT_EQ(flow.hasDestructiveNodes(), c.hintCopy.has_value());
        const auto summaries = flow.destructiveSummaries();
        if (!c.hintCopy) {
            EXPECT_TRUE(summaries.isEmpty());
            continue;
        }
        ASSERT_EQ(summaries.size(), 1);
        EXPECT_EQ(summaries.first(), (DestructiveSummary{node->id(), QString::fromLatin1(c.typeID), c.displayName, *c.hintCopy}));
    }
}

TEST_F(DestructiveSummaryTest, SortedByDisplayNameCapitalsFirst)
{
    Workflow flow(QUuid::createUuid(), QStringLiteral("Flow"), registry, SystemClock::shared());
    EXPECT_FALSE(flow.hasDestructiveNodes());
    EXPECT_TRUE(flow.destructiveSummaries().isEmpty());

    add(flow, "action.delete_file", {}, QStringLiteral("b-step"));
    add(flow, "action.delete_file", {}, QStringLiteral("A-step"));
    add(flow, "action.delete_file", {}, QString());
    add(flow, "action.move_trash", {{"permanent", true}}, QStringLiteral("Z-step"));
    add(flow, "action.log", {}, QStringLiteral("0-not-destructive"));
    QStringList names;
    for (const auto& summary : flow.destructiveSummaries())
        names << summary.displayName;
    EXPECT_EQ(names, (QStringList{QString(), "A-step", "Z-step", "b-step"}));
}
