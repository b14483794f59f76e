#pragma once

// The steps of start-up that other parts of the system contribute.

class AIProviderManager;
class NodeExecutorRegistry;
class TriggerCoordinator;

// The node catalogue and every executor (into `executors`), once per process;
// outside a test run also the AI providers and the notification delegate.
// Returns the AI providers it installed: none in a test run.
AIProviderManager* registerStartupServices(NodeExecutorRegistry& executors, bool testRun);

// After the database set-up: arms every enabled flow.
void armFlowsOnLaunch(TriggerCoordinator& coordinator);
