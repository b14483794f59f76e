#pragma once

class AIProviderManager;
class NodeExecutorRegistry;

// Registers the executor of every node type the application runs: the engine's
// own and each executor library's. Every executor library adds its one
// registration call here; start-up and the tests that need the application's
// full set of executors call it. `testRun` is the test flag read at start:
// nodes that would reach the desktop (prompts, opening files and addresses)
// leave it alone. The AI nodes reach the user's providers through
// `providers`; without them no AI node finds a provider.
void registerAllNodeExecutors(NodeExecutorRegistry& registry, bool testRun, const AIProviderManager* providers);

// Fills the shared node catalogue and `executors`, the process's executor
// registry (the application's root hands it down; the executors of sub-flow
// and agent runs are looked up in it from run threads). The first call in a
// process does the work, later calls do nothing. Start-up calls it before
// anything can load or run a flow. The registry's AI executors keep
// `providers`, which must live as long as the process.
void registerApplicationRegistries(NodeExecutorRegistry& executors, bool testRun, const AIProviderManager* providers);
