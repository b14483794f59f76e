#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/breakpointexecutor.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/passthroughexecutor.h"

#include "engine/workerpool.h"

#include <atomic>
#include <iostream>

#include <gtest/gtest.h>

namespace {

TEST(NodeExecutorRegistry, TypesWithoutAnExecutorFallBackToPassThrough)
{
    const auto registry = NodeExecutorRegistry::makeWithEngineExecutors();
    const auto fallback = registry->executor(NodeExecutorRegistry::passthroughKey);
    ASSERT_TRUE(fallback);
    EXPECT_TRUE(std::dynamic_pointer_cast<PassthroughExecutor>(fallback));
    for (const char* type : { "trigger.keyboard_shortcut", "emitter.process", "no.such_type" }) {
        EXPECT_EQ(registry->executor(type), fallback) << type;
        EXPECT_FALSE(registry->hasOwnExecutor(type)) << type;
    }
    EXPECT_TRUE(registry->hasOwnExecutor("trigger.file_changed"));
    EXPECT_TRUE(std::dynamic_pointer_cast<PassthroughExecutor>(registry->executor("trigger.webhook")));
    EXPECT_EQ(registry->executor("action.breakpoint"), BreakpointExecutor::shared());
    EXPECT_FALSE(NodeExecutorRegistry().executor("no.such_type")) << "an empty registry has no fallback";

    std::atomic<int> found { 0 };
    WorkerPool pool(8);
    for (int i = 0; i < 64; ++i)
        pool.start([&, i] { found += registry->executor(i % 2 ? "trigger.schedule" : "x.y") ? 1 : 0; });
    pool.waitForDone();
    EXPECT_EQ(found.load(), 64);
}

// Lists the catalogue's action types that still run as pass-through because
// their executor has not been built into the shared registry, so the gap
// stays visible in every test run.
TEST(NodeExecutorRegistry, CatalogueTypesStillWithoutAnExecutor)
{
    NodeTypeRegistry types;
    registerBuiltInNodeTypes(types);
    QStringList missing;
    for (const NodeTypeDefinition& definition : types.allDefinitions()) {
        if (definition.category == NodeCategory::Trigger || definition.category == NodeCategory::Emitter
            || definition.id == QLatin1String("note"))
            continue; // these pass their payload on by design
        if (!NodeExecutorRegistry::shared().hasOwnExecutor(definition.id))
            missing << definition.id;
    }
    missing.sort();
    std::cout << "[ executors ] " << missing.size() << " catalogue types without an executor yet: "
              << missing.join(", ").toStdString() << std::endl;
    RecordProperty("typesWithoutExecutor", missing.join(' ').toStdString());
    EXPECT_FALSE(missing.contains("action.breakpoint"));
}

} // namespace
