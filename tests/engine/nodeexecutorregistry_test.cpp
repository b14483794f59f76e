#include "engine/breakpointexecutor.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/passthroughexecutor.h"

#include "engine/workerpool.h"

#include <atomic>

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

} // namespace
