#include "catalog/nodetyperegistry.h"

#include <gtest/gtest.h>

namespace {

// Counts the emissions of one signal.
struct SignalCounter {
    template <typename Signal>
    SignalCounter(NodeTypeRegistry* registry, Signal signal)
    {
        QObject::connect(registry, signal, [this] { ++emitted; });
    }
    int count() const { return emitted; }
    int emitted = 0;
};

NodeTypeDefinition makeDefinition(const QString& id, const QString& name, NodeCategory category,
                                  std::optional<SystemDependency> dependency = std::nullopt)
{
    NodeTypeDefinition definition;
    definition.id = id;
    definition.name = name;
    definition.category = category;
    definition.systemDependency = dependency;
    return definition;
}

QStringList namesOf(const QList<NodeTypeDefinition>& definitions)
{
    QStringList names;
    for (const NodeTypeDefinition& definition : definitions)
        names.append(definition.name);
    return names;
}

TEST(NodeTypeRegistryTest, RegisterReplacesByIdAndLooksUp)
{
    NodeTypeRegistry registry;
    SignalCounter changed(&registry, &NodeTypeRegistry::definitionsChanged);
    registry.registerDefinition(makeDefinition("action.zip", "Zip", NodeCategory::Action));
    registry.registerDefinition(makeDefinition("action.zip", "Zip Files", NodeCategory::Action));
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(registry.allDefinitions().size(), 1);
    EXPECT_EQ(registry.definition("action.zip")->name, QStringLiteral("Zip Files"));
    EXPECT_EQ(registry.definition("action.from_the_future"), std::nullopt);
}

TEST(NodeTypeRegistryTest, AllDefinitionsSortByUnicodeScalars)
{
    NodeTypeRegistry registry;
    const QStringList names{"Zip", "Write File", "Agent", "API Request", "AI", "Allow Sleep", "agent",
                            QString::fromUtf8("\xef\xbc\xa1"), QString::fromUtf8("\xf0\x9f\x98\x80")};
    for (const QString& name : names)
        registry.registerDefinition(makeDefinition("utility." + name, name, NodeCategory::Utility));
    // U+1F600 sorts after U+FF21 by scalar value, though its UTF-16 form
    // (a surrogate pair starting D83D) would sort before it.
    EXPECT_EQ(namesOf(registry.allDefinitions()),
              (QStringList{"AI", "API Request", "Agent", "Allow Sleep", "Write File", "Zip", "agent",
                           QString::fromUtf8("\xef\xbc\xa1"), QString::fromUtf8("\xf0\x9f\x98\x80")}));
}

TEST(NodeTypeRegistryTest, DefinitionsByCategoryListsNonEmptyCategoriesInOrder)
{
    NodeTypeRegistry registry;
    registry.registerDefinition(makeDefinition("action.b", "B", NodeCategory::Action));
    registry.registerDefinition(makeDefinition("action.a", "A", NodeCategory::Action));
    registry.registerDefinition(makeDefinition("trigger.t", "T", NodeCategory::Trigger));
    const auto groups = registry.definitionsByCategory();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].first, NodeCategory::Trigger);
    EXPECT_EQ(namesOf(groups[0].second), QStringList{"T"});
    EXPECT_EQ(groups[1].first, NodeCategory::Action);
    EXPECT_EQ(namesOf(groups[1].second), (QStringList{"A", "B"}));
    EXPECT_TRUE(NodeTypeRegistry().definitionsByCategory().isEmpty());
}

TEST(NodeTypeRegistryTest, DependencyAnswersAreCached)
{
    int lookups = 0;
    bool installed = false;
    NodeTypeRegistry registry([&](const SystemDependency&) {
        ++lookups;
        return installed;
    });
    SignalCounter cacheChanged(&registry, &NodeTypeRegistry::dependencyCacheChanged);

    // An empty registry answers true for everything and remembers nothing.
    EXPECT_TRUE(registry.isDependencyAvailable("action.tool"));
    EXPECT_TRUE(registry.dependencyCache().isEmpty());

    registry.registerDefinition(makeDefinition("action.tool", "Tool", NodeCategory::Action,
                                               SystemDependency{"sometool", "apt install sometool", {}}));
    registry.registerDefinition(makeDefinition("action.plain", "Plain", NodeCategory::Action));

    EXPECT_TRUE(registry.isDependencyAvailable("action.unknown"));
    EXPECT_FALSE(registry.dependencyCache().contains("action.unknown"));

    EXPECT_TRUE(registry.isDependencyAvailable("action.plain"));
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(registry.dependencyCache().value("action.plain"), true);

    EXPECT_FALSE(registry.isDependencyAvailable("action.tool"));
    installed = true; // installed later: seen only by a new process
    EXPECT_FALSE(registry.isDependencyAvailable("action.tool"));
    EXPECT_EQ(lookups, 1);
    EXPECT_EQ(cacheChanged.count(), 2);

    // Setting an equal cache announces nothing; a different one announces.
    registry.setDependencyCache(registry.dependencyCache());
    EXPECT_EQ(cacheChanged.count(), 2);
    registry.setDependencyCache({});
    EXPECT_EQ(cacheChanged.count(), 3);
    EXPECT_TRUE(registry.isDependencyAvailable("action.tool"));
}

TEST(NodeTypeRegistryTest, SharedRegistryCanBeSwappedForATest)
{
    NodeTypeRegistry own;
    own.registerDefinition(makeDefinition("utility.mine", "Mine", NodeCategory::Utility));
    NodeTypeRegistry* previous = NodeTypeRegistry::exchangeShared(&own);
    EXPECT_EQ(&NodeTypeRegistry::shared(), &own);
    EXPECT_TRUE(NodeTypeRegistry::shared().definition("utility.mine").has_value());
    NodeTypeRegistry::exchangeShared(previous);
    EXPECT_NE(&NodeTypeRegistry::shared(), &own);
    EXPECT_FALSE(NodeTypeRegistry::shared().definition("utility.mine").has_value());
}

} // namespace
